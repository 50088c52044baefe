/*
 * Converts between in-memory 8-bit RGBA images and PNG data through libpng's simplified API.
 * Writing checks the image, encodes it to memory and passes the finished bytes to an atomic file
 * write. Reading loads the whole file, then checks the signature, the header and the claimed size
 * before any pixel is decoded. The file-local checks return a message, empty for success, which
 * their callers turn into an exception with context.
 */
#include "platform/render/image/png_file.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/data/file_ops.h"

namespace kalimba {
namespace {

// Larger pictures are refused before decoding: a small file can claim a huge size.
constexpr std::size_t maxDecodedBytes = std::size_t{1} << 28;

std::string quoted(const std::filesystem::path& path) {
  return "'" + path.string() + "'";
}

std::string imageProblem(const Image& image) {
  if (image.width < 1 || image.height < 1)
    return "the image is empty (" + std::to_string(image.width) + "x" +
           std::to_string(image.height) + ")";
  // libpng is given only a pointer to the pixels, so a buffer shorter than its size implies would
  // be read past its end.
  if (image.rgba.size() != image.byteSize())
    return "the image has " + std::to_string(image.rgba.size()) + " bytes of pixels, " +
           std::to_string(image.byteSize()) + " for its size";
  return {};
}

png_image pngImageOf(const Image& image) {
  png_image png;
  // libpng needs the structure zeroed, its opaque pointer included, and the version set before any
  // call.
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGBA;
  return png;
}

// The whole file, or a message saying why not.
std::string readFile(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes) {
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, Closer> file(std::fopen(path.c_str(), "rb"));
  if (!file)
    return std::strerror(errno);
  std::uint8_t buffer[1 << 16];
  for (;;) {
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
    bytes.insert(bytes.end(), buffer, buffer + got);
    // A short read means end of file or an error, and only ferror tells them apart. A file of
    // exactly 65536 bytes takes a second read that returns 0.
    if (got < sizeof buffer) {
      if (std::ferror(file.get()))
        return std::strerror(errno);
      return {};
    }
  }
}

} // namespace

void encodePng(const Image& image, std::vector<std::uint8_t>& out) {
  if (const std::string problem = imageProblem(image); !problem.empty())
    throw std::runtime_error("cannot encode a PNG: " + problem);
  png_image png = pngImageOf(image);
  // Pictures are written as they are made (goldens, frames): speed matters more than a smaller
  // file. Room for the worst case lets one pass do, where asking the size first would compress
  // twice.
  png.flags = PNG_IMAGE_FLAG_FAST;
  // An in-out value: the room available on entry to the write, the bytes produced afterwards,
  // which the second resize trims to.
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(png);
  out.resize(size);
  if (!png_image_write_to_memory(&png, out.data(), &size, 0, image.rgba.data(), 0, nullptr))
    throw std::runtime_error(std::string("cannot encode a PNG: ") + png.message);
  out.resize(size);
}

void writePng(const std::filesystem::path& path, const Image& image) {
  // encodePng repeats this check, but its message could not name the path.
  if (const std::string problem = imageProblem(image); !problem.empty())
    throw std::runtime_error("cannot write PNG " + quoted(path) + ": " + problem);
  std::vector<std::uint8_t> bytes;
  encodePng(image, bytes);
  const std::string_view pieces[] = {
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())};
  try {
    // A temporary file of this process's own, so that two writers of one picture never share
    // one; removed on failure.
    writeFileAtomically(path, pieces, Existing::Replace);
  } catch (const std::exception& e) {
    throw std::runtime_error("cannot write PNG " + quoted(path) + ": " + e.what());
  }
}

Image readPng(const std::filesystem::path& path) {
  const auto fail = [&](const std::string& why) -> std::runtime_error {
    return std::runtime_error("cannot read PNG " + quoted(path) + ": " + why);
  };
  std::vector<std::uint8_t> bytes;
  if (const std::string problem = readFile(path, bytes); !problem.empty())
    throw fail(problem);
  // The length test must come first, since png_sig_cmp reads eight bytes.
  if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0)
    throw fail("not a PNG file");

  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()))
    throw fail(png.message);
  // Set after the header is read, because that call stores the file's own format here.
  png.format = PNG_FORMAT_RGBA;
  // Widened before multiplying: 65536x65536x4 is 2^34, which wraps to 0 in 32 bits. The limit of
  // 2^28 bytes still admits 8192x8192.
  const std::uint64_t size = std::uint64_t{png.width} * png.height * 4;
  if (size == 0 || size > maxDecodedBytes) {
    const std::string claimed = std::to_string(png.width) + "x" + std::to_string(png.height);
    // Giving up between begin and finish leaves libpng's state to be freed here; a begin or finish
    // that fails frees it itself.
    png_image_free(&png);
    throw fail("the picture is too large (" + claimed + ")");
  }
  Image image;
  image.resize(static_cast<int>(png.width), static_cast<int>(png.height));
  // A row stride of 0 means tightly packed rows. The background may be null because alpha is kept.
  if (!png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr))
    throw fail(png.message);
  return image;
}

} // namespace kalimba
