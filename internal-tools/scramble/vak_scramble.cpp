// Build step: reads the plain hidden names of a build tree ("tag value" per
// line) and writes the scrambled file-scope data that VakBooter includes.
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>

#include "scrambler.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: vak_scramble <plain names> <output .inc>\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "vak_scramble: cannot read " << argv[1] << "\n";
        return 1;
    }
    std::random_device seed;
    std::mt19937 rng(seed());
    std::ostringstream source;
    source << "// Generated for this build tree; random on every generation.\n";
    std::string line;
    while (std::getline(in, line)) {
        size_t blank = line.find(' ');
        if (blank == std::string::npos)
            continue;
        source << emitHiddenName(line.substr(0, blank), scramble(line.substr(blank + 1), rng));
    }
    std::ofstream out(argv[2]);
    out << source.str();
    if (!out) {
        std::cerr << "vak_scramble: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
