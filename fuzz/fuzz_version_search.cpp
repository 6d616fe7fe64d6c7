// The version probe's search over what "java -version" printed: findVersionInFile
// on fuzzed outputs, against a plain model of the rule. The output is read in
// pieces as fgets gives them (a line, or its next 99 characters), and an
// occurrence counts only with one more character of its piece after it.
//
// Input: one byte choosing "1.4" or "1.5", then the output's bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "boot_for_unix.h"

namespace {

bool modelFinds(const std::string& output, const std::string& version)
{
    size_t at = 0;
    while (at < output.size()) {
        size_t end = at;
        while (end < output.size() && end - at < 99 && output[end] != '\n')
            end++;
        if (end < output.size() && end - at < 99 && output[end] == '\n')
            end++;
        // The piece is a C string: it ends at its first NUL byte.
        std::string piece = output.substr(at, end - at);
        piece = piece.substr(0, piece.find('\0'));
        size_t hit = piece.find(version);
        if (hit != std::string::npos && hit + version.size() < piece.size())
            return true;
        at = end;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const char* version = (data[0] & 1) != 0 ? "1.4" : "1.5";
    std::string output(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<char> buffer(output.begin(), output.end());
    // fmemopen takes no empty block; an empty output reads like /dev/null.
    FILE* in = output.empty() ? std::fopen("/dev/null", "r") : fmemopen(buffer.data(), buffer.size(), "r");
    if (in == nullptr)
        std::abort();
    bool found = true;
    bool readOk = findVersionInFile(in, version, &found);
    std::fclose(in);
    if (!readOk || found != modelFinds(output, version)) {
        std::fprintf(stderr, "fuzz_version_search: read %s, found %d, model %d\n", readOk ? "ok" : "failed", found,
                     modelFinds(output, version));
        std::abort();
    }
    return 0;
}
