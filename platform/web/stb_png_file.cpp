// PNG pictures in the browser through stb_image and stb_image_write (no libpng build there).
#include "platform/render/image/png_file.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STB_IMAGE_STATIC
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace kalimba {

// Replaces the contents of out with the encoded file; a picture refused by the size check leaves
// out as it was.
void encodePng(const Image& image, std::vector<std::uint8_t>& out) {
  // The pixels must be tightly packed RGBA: a 2 x 3 picture needs exactly 24 bytes, which also
  // makes the row stride below width * 4.
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4)
    throw std::runtime_error("cannot encode an empty or malformed picture as PNG");
  out.clear();
  // The lambda captures nothing so that it converts to the C function pointer stb_image_write
  // takes; the output vector travels through context instead.
  auto append = [](void* context, void* data, int size) {
    auto& bytes = *static_cast<std::vector<std::uint8_t>*>(context);
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + size);
  };
  if (!stbi_write_png_to_func(append, &out, image.width, image.height, 4, image.rgba.data(),
                              image.width * 4))
    throw std::runtime_error("cannot encode the picture as PNG");
}

void writePng(const std::filesystem::path& path, const Image& image) {
  std::vector<std::uint8_t> bytes;
  // Encoding comes before the file is opened for truncation, so a picture that cannot be encoded
  // leaves an existing file untouched.
  encodePng(image, bytes);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream failed too, so this one check covers opening and writing.
  if (!out)
    throw std::runtime_error(path.string() + ": cannot write the picture");
}

Image readPng(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw std::runtime_error(path.string() + ": cannot open the picture");
  std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>()};
  int width = 0, height = 0, channels = 0;
  // The last argument asks for four channels whatever the file holds, so a grey or RGB picture
  // also arrives as RGBA; channels receives the file's own count and is not used.
  stbi_uc* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width,
                                          &height, &channels, 4);
  if (!pixels)
    throw std::runtime_error(path.string() + ": not a PNG picture (" + stbi_failure_reason() + ")");
  Image image;
  image.width = width;
  image.height = height;
  // The pixels belong to stb_image, so they are copied into the image before being freed.
  image.rgba.assign(pixels, pixels + static_cast<std::size_t>(width) * height * 4);
  stbi_image_free(pixels);
  return image;
}

} // namespace kalimba
