// The booter's class-path option: SetJarOption with fuzzed values of
// VAK_CLASSPATH and CLASSPATH, each set, empty or unset. The option must be
// "-Djava.class.path=" + working directory + "/" + jar name, then ":" and the
// chosen value when that is non-empty, in a block of exactly the size the
// booter computes (AddressSanitizer sees every byte beyond it).
//
// Input: one byte of flags (bit 0: VAK_CLASSPATH set, bit 1: CLASSPATH set),
// then the two values separated by a NUL byte.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "VakBooter.h"

// The booter's private state, as the unit tests reach it.
class VakBooterTestAccess {
public:
    static const char* curDir(const VakBooter& b) { return b.pCurDirPath; }
    static const _TCHAR* jarName(const VakBooter& b) { return b.lpPrgName; }
    static _TCHAR* setJarOption(VakBooter& b) { return b.SetJarOption(); }
};

namespace {

FILE* logFile;
VakBooter* booter;  // one per process, as in a run: its buffers are never released

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    logFile = std::fopen("/dev/null", "w");
    if (logFile == nullptr)
        std::abort();
    booter = new VakBooter(logFile);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 65536)
        return 0;
    std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    size_t nul = rest.find('\0');
    std::string vakValue = rest.substr(0, nul);
    std::string plainValue = nul == std::string::npos ? "" : rest.substr(nul + 1);
    plainValue = plainValue.substr(0, plainValue.find('\0'));

    // putenv on strings of our own: setenv would keep every value ever set.
    static std::string vakEntry, plainEntry;
    unsetenv("VAK_CLASSPATH");
    unsetenv("CLASSPATH");
    if ((data[0] & 1) != 0) {
        vakEntry = "VAK_CLASSPATH=" + vakValue;
        putenv(vakEntry.data());
    }
    if ((data[0] & 2) != 0) {
        plainEntry = "CLASSPATH=" + plainValue;
        putenv(plainEntry.data());
    }

    std::string chosen = (data[0] & 1) != 0 ? vakValue : (data[0] & 2) != 0 ? plainValue : "";
    std::string expected = std::string("-Djava.class.path=") + VakBooterTestAccess::curDir(*booter) + "/"
                           + VakBooterTestAccess::jarName(*booter) + (chosen.empty() ? "" : ":" + chosen);

    _TCHAR* option = VakBooterTestAccess::setJarOption(*booter);
    if (option == nullptr || expected != option) {
        std::fprintf(stderr, "fuzz_class_path: got %s\nexpected %s\n", option != nullptr ? option : "(null)",
                     expected.c_str());
        std::abort();
    }
    std::free(option);
    return 0;
}
