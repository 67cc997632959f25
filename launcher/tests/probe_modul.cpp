// A tool module for the launcher's end-to-end tests. It reports what a real tool would see and
// does what a test asks of it, one command per argument after element 0:
//   zeigen        prints its arguments, module path, ORVANE_ variables and the files beside it
//   ssl           prints the OpenSSL version and where libssl and libcrypto were loaded from
//   exit=N        ends with exit code N
//   ignoriere     ignores SIGINT from now on
//   bereit        prints "bereit" (after everything before it), for tests that wait for it
//   schlafe=S     sleeps S seconds, less when an interrupt counted by "zaehle" arrives
//   toete=N       ends itself with signal N
//   zaehle        counts SIGINTs from now on instead of ending on one
//   gezaehlt      waits 300 ms for more of them, then prints "unterbrechungen=N"
// Without exit=N it ends with 0.

#include <dirent.h>
#include <dlfcn.h>
#include <link.h>
#include <openssl/crypto.h>
#include <openssl/ssl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

volatile sig_atomic_t g_unterbrechungen = 0;

void zaehlen(int) { g_unterbrechungen = g_unterbrechungen + 1; }

void variable(const char* name) {
    const char* wert = std::getenv(name);
    std::printf("%s=%s\n", name, wert ? wert : "(fehlt)");
}

void dateien(const std::string& ordner, const std::string& vor) {
    DIR* d = opendir(ordner.c_str());
    if (!d) return;
    std::vector<std::string> namen;
    while (dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) namen.push_back(e->d_name);
    closedir(d);
    std::sort(namen.begin(), namen.end());
    for (const auto& n : namen) {
        std::string pfad = ordner + "/" + n;
        DIR* unter = opendir(pfad.c_str());
        if (unter) {
            closedir(unter);
            dateien(pfad, vor + n + "/");
            continue;
        }
        FILE* f = std::fopen(pfad.c_str(), "rb");
        long groesse = -1;
        if (f) {
            std::fseek(f, 0, SEEK_END);
            groesse = std::ftell(f);
            std::fclose(f);
        }
        std::printf("datei %s%s %ld\n", vor.c_str(), n.c_str(), groesse);
    }
}

int bibliothek(dl_phdr_info* info, size_t, void*) {
    const char* name = info->dlpi_name;
    if (std::strstr(name, "libssl.so") || std::strstr(name, "libcrypto.so")) std::printf("geladen %s\n", name);
    return 0;
}

}  // namespace

extern "C" int run_code(int argc, char** argv, const char* module_path) {
    int code = 0;
    std::printf("argc=%d\n", argc);
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "zeigen") {
            for (int k = 0; k < argc; ++k) std::printf("argv[%d]=<%s>\n", k, argv[k]);
            std::printf("modul=%s\n", module_path);
            variable("ORVANE_ONEFILE_DIRECTORY");
            variable("ORVANE_ORIGINAL_ARGV0");
            variable("ORVANE_ONEFILE_PARENT");
            variable("ORVANE_ONEFILE_TIME_US");
            variable("ORVANE_ONEFILE_RANDOM");
            std::string ordner = module_path;
            dateien(ordner.substr(0, ordner.rfind('/')), "");
        } else if (a == "ssl") {
            std::printf("openssl=%s\n", OpenSSL_version(OPENSSL_VERSION));
            SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
            std::printf("ssl_ctx=%s\n", ctx ? "ja" : "nein");
            SSL_CTX_free(ctx);
            dl_iterate_phdr(bibliothek, nullptr);
        } else if (a.rfind("exit=", 0) == 0) {
            code = std::atoi(a.c_str() + 5);
        } else if (a == "ignoriere") {
            signal(SIGINT, SIG_IGN);
        } else if (a == "zaehle") {
            struct sigaction zaehler {};
            zaehler.sa_handler = zaehlen;
            sigemptyset(&zaehler.sa_mask);
            sigaction(SIGINT, &zaehler, nullptr);
        } else if (a == "gezaehlt") {
            timespec rest{0, 300000000L};
            while (nanosleep(&rest, &rest) != 0) {
            }
            std::printf("unterbrechungen=%d\n", static_cast<int>(g_unterbrechungen));
        } else if (a == "bereit") {
            std::printf("bereit\n");
        } else if (a.rfind("schlafe=", 0) == 0) {
            std::fflush(stdout);
            // Sleeps in short steps: an interrupt that arrives after "bereit" was read but
            // before the sleep began must still end the sleep, or a counting child would sleep
            // out its full time and be killed by the launcher's clean-up instead.
            for (long schritte = std::atol(a.c_str() + 8) * 100; schritte > 0 && g_unterbrechungen == 0; --schritte) {
                timespec schritt{0, 10000000L};
                nanosleep(&schritt, nullptr);
            }
        } else if (a.rfind("toete=", 0) == 0) {
            std::fflush(stdout);
            signal(std::atoi(a.c_str() + 6), SIG_DFL);
            raise(std::atoi(a.c_str() + 6));
        }
        std::fflush(stdout);
    }
    std::fflush(stdout);
    std::exit(code);
}
