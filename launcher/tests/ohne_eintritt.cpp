// A module that exports no run_code, for the child's "entry point not found" path.
#ifdef _WIN32
extern "C" __declspec(dllexport) int anderer_name(int argc) { return argc; }
#else
extern "C" __attribute__((visibility("default"))) int anderer_name(int argc) { return argc; }
#endif
