/*
 * Writes a PNG without any compression library. pngImage lays out the pixel rows, wraps them in a
 * zlib stream of stored blocks, and has pngChunk frame the header and that stream with length and
 * checksum.
 */
#include "png_image.h"

#include <algorithm>

namespace vaktest {

static uint32_t crc32(const std::string& bytes)
{
    uint32_t crc = 0xffffffffu;
    for (unsigned char c : bytes) {
        crc ^= c;
        // The subtraction gives all ones when the low bit is set and zero otherwise, so the
        // polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

static std::string bigEndian(uint32_t v)
{
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

static std::string pngChunk(const std::string& type, const std::string& data)
{
    // The checksum covers type and data but not the length.
    return bigEndian(static_cast<uint32_t>(data.size())) + type + data + bigEndian(crc32(type + data));
}

std::string pngImage(uint32_t width, uint32_t height)
{
    std::string rows;
    for (uint32_t y = 0; y < height; ++y) {
        rows += '\0';  // no filter
        for (uint32_t x = 0; x < width; ++x)
            rows += std::string{static_cast<char>(40 + x * 4), static_cast<char>(120), static_cast<char>(200), '\xff'};
    }
    // zlib: header, stored blocks of at most 65535 bytes, Adler-32.
    std::string z = "\x78\x01";
    // 70000 bytes make blocks of 65535 and 4465, the last one flagged 1. The test for at == 0
    // still writes one block when there are no rows.
    for (size_t at = 0; at < rows.size() || at == 0; at += 65535) {
        size_t n = std::min<size_t>(65535, rows.size() - at);
        z += static_cast<char>(at + n >= rows.size() ? 1 : 0);
        z += static_cast<char>(n & 0xff);
        z += static_cast<char>(n >> 8);
        z += static_cast<char>(~n & 0xff);
        z += static_cast<char>((~n >> 8) & 0xff);
        z += rows.substr(at, n);
    }
    uint32_t a = 1, b = 0;
    for (unsigned char c : rows) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    z += bigEndian((b << 16) | a);
    std::string header = bigEndian(width) + bigEndian(height) + std::string("\x08\x06\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", z) + pngChunk("IEND", "");
}

}  // namespace vaktest
