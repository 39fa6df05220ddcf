/*
 * Encodes a text as a QR code and draws it into a grey-scale PNG held in a string. The symbol
 * comes from libqrencode, is scaled into a pixel buffer with a white margin, and is then written
 * row by row through libpng, whose output callback appends to the string.
 */
#include "backend/monitor/qr_png.h"

#include <png.h>
#include <qrencode.h>

#include <memory>
#include <vector>

namespace tessel::backend::monitor {

namespace {

constexpr int kQuietModules = 4;

struct QrFree {
  void operator()(QRcode* code) const { QRcode_free(code); }
};

// libpng hands back the pointer given to png_set_write_fn, here the output string, which must
// outlive the writing.
void append_bytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), length);
}

void no_flush(png_structp) {}

}  // namespace

std::optional<std::string> qr_png(std::string_view text, int module_px) {
  // The upper bound also keeps the int arithmetic in range: the largest symbol has 177 modules, so
  // a side is at most (177 + 8) * 32 = 5920 pixels.
  if (module_px < 1 || module_px > 32) return std::nullopt;
  const std::string terminated(text);
  // Version 0 lets the library pick the smallest symbol that fits.
  std::unique_ptr<QRcode, QrFree> code(QRcode_encodeString8bit(terminated.c_str(), 0, QR_ECLEVEL_M));
  if (!code) return std::nullopt;

  const int modules = code->width + 2 * kQuietModules;
  const int side = modules * module_px;
  // Grey-scale, one byte per pixel; white everywhere but the dark modules.
  std::vector<png_byte> pixels(static_cast<std::size_t>(side) * static_cast<std::size_t>(side), 0xff);
  for (int y = 0; y < code->width; ++y) {
    for (int x = 0; x < code->width; ++x) {
      // The lowest bit of a module's byte says whether it is dark; the other bits describe its
      // role.
      if ((code->data[y * code->width + x] & 1) == 0) continue;
      const int top = (y + kQuietModules) * module_px;
      const int left = (x + kQuietModules) * module_px;
      for (int row = top; row < top + module_px; ++row) {
        std::fill_n(pixels.begin() + row * side + left, module_px, png_byte{0});
      }
    }
  }

  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return std::nullopt;
  png_infop info = png_create_info_struct(png);
  std::string out;
  // libpng reports errors by jumping back here, so a failure in a later call frees both structs
  // and returns nothing.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return std::nullopt;
  }
  png_set_write_fn(png, &out, append_bytes, no_flush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(side), static_cast<png_uint_32>(side), 8, PNG_COLOR_TYPE_GRAY,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int row = 0; row < side; ++row) png_write_row(png, pixels.data() + static_cast<std::size_t>(row) * side);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace tessel::backend::monitor
