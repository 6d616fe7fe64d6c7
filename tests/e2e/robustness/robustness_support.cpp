/*
 * Lays out JRE homes from symbolic links, runs a build's boot in a chosen directory and converts
 * text for comparison with its output. A test makes a home, hands its path to boot in the words or
 * the environment, then checks the output against split lines or escaped names. The functions
 * share no state.
 */
#include "robustness_support.h"

#include <cstdio>

#include <unistd.h>

namespace vaktest::robustness {

void makeJreHomeAt(const vaktest::Build& build, const std::string& dest, bool withLibraries)
{
    for (const char* dir : {"/bin", "/lib/i386/client", "/lib/i386/native_threads", "/lib/i386/motif21",
                            "/lib/i386/xawt"})
        vaktest::makeDirs(dest + dir);
    std::vector<std::string> links = {"/bin/java"};
    if (withLibraries)
        links.insert(links.end(), {"/lib/i386/client/libjvm.so", "/lib/i386/libjava.so", "/lib/i386/libverify.so"});
    for (const auto& link : links) {
        // The link gets the final target, so it does not depend on links inside the build's home.
        // The first failure ends this function and leaves the home incomplete.
        std::string target = vaktest::realPath(build.jreHome + link);
        ASSERT_FALSE(target.empty()) << build.jreHome + link;
        ASSERT_EQ(symlink(target.c_str(), (dest + link).c_str()), 0) << dest + link;
    }
}

vaktest::RunResult runBootIn(const vaktest::Build& build, const std::string& cwd,
                             const std::vector<std::string>& words, const Env& env)
{
    return vaktest::launcher::runBoot(build.stageDir + "/boot", words, cwd, env);
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    for (std::string line : vaktest::splitLines(text)) {
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        out.push_back(line);
    }
    return out;
}


std::string escapedAsReceived(const std::string& bytes)
{
    std::string out;
    auto unit = [&out](unsigned u) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04X", u);
        out += buf;
    };
    for (size_t i = 0; i < bytes.size();) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out += static_cast<char>(c);
            i++;
        } else if (c >= 0xE0 && c < 0xF0 && i + 2 < bytes.size()
                   && (static_cast<unsigned char>(bytes[i + 1]) & 0xC0) == 0x80
                   && (static_cast<unsigned char>(bytes[i + 2]) & 0xC0) == 0x80) {
            unit(((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(bytes[i + 1]) & 0x3Fu) << 6)
                 | (static_cast<unsigned char>(bytes[i + 2]) & 0x3Fu));
            i += 3;
        } else if (c >= 0xC2 && c < 0xE0 && i + 1 < bytes.size()
                   && (static_cast<unsigned char>(bytes[i + 1]) & 0xC0) == 0x80) {
            unit(((c & 0x1Fu) << 6) | (static_cast<unsigned char>(bytes[i + 1]) & 0x3Fu));
            i += 2;
        } else {
            unit(c);
            i++;
        }
    }
    return out;
}


}  // namespace vaktest::robustness
