// A module that exports no run_code, for the child's "entry point not found" path.
extern "C" __attribute__((visibility("default"))) int anderer_name(int argc) { return argc; }
