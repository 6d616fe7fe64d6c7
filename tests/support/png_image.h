// A real PNG, made here: RGBA pixels in stored (uncompressed) deflate blocks,
// for the tests that need an image file of a given size.
#ifndef PNG_IMAGE_H
#define PNG_IMAGE_H

#include <cstdint>
#include <string>

namespace vaktest {

// The bytes of a PNG file of `width` x `height` pixels.
std::string pngImage(uint32_t width, uint32_t height);

}  // namespace vaktest

#endif
