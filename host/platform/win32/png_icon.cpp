/*
 * Turns PNG bytes into an icon: the bytes are wrapped in a stream, the first frame is decoded and
 * converted to 32-bit BGRA, and the pixels are copied into a bitmap from which the icon is made.
 * Any failing step ends in nullptr, with the COM objects released by their holders and the bitmaps
 * deleted by hand.
 */
#include "host/platform/win32/png_icon.h"

#include <shlwapi.h>
#include <wincodec.h>

#include <climits>

namespace tessel::platform::win32 {
namespace {

// Owns one COM reference. It must not be copied, as both copies would release it. out() is meant
// for a holder that is still empty, since it does not release an earlier pointer.
template <typename T>
struct Released {
  T* pointer = nullptr;
  ~Released() {
    if (pointer) pointer->Release();
  }
  T** out() { return &pointer; }
  T* operator->() const { return pointer; }
};

// Balances a CoInitializeEx that this call made.
struct ComScope {
  // S_FALSE, for a thread already initialized, is a success too and needs its own CoUninitialize.
  // If the thread is in another kind of apartment the call fails and must not be balanced.
  HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  ~ComScope() {
    if (SUCCEEDED(result)) CoUninitialize();
  }
};

constexpr UINT kMaxSide = 256;

}  // namespace

HICON icon_from_png(const std::string& png) {
  // The stream takes its length as a UINT, so a larger size would be cut off by the cast.
  if (png.empty() || png.size() > UINT_MAX) return nullptr;
  // Declared before the COM pointers so that it is destroyed after them: they must be released
  // before CoUninitialize.
  ComScope com;
  Released<IWICImagingFactory> factory;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                              reinterpret_cast<void**>(factory.out()))))
    return nullptr;
  Released<IStream> stream;
  stream.pointer = SHCreateMemStream(reinterpret_cast<const BYTE*>(png.data()), static_cast<UINT>(png.size()));
  if (!stream.pointer) return nullptr;
  Released<IWICBitmapDecoder> decoder;
  if (FAILED(factory->CreateDecoderFromStream(stream.pointer, nullptr, WICDecodeMetadataCacheOnDemand, decoder.out())))
    return nullptr;
  Released<IWICBitmapFrameDecode> frame;
  if (FAILED(decoder->GetFrame(0, frame.out()))) return nullptr;
  Released<IWICFormatConverter> converter;
  if (FAILED(factory->CreateFormatConverter(converter.out())) ||
      FAILED(converter->Initialize(frame.pointer, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom)))
    return nullptr;
  UINT width = 0;
  UINT height = 0;
  // The limit also keeps the byte counts below small: at most 256 × 4 × 256 = 262144.
  if (FAILED(converter->GetSize(&width, &height)) || width == 0 || height == 0 || width > kMaxSide || height > kMaxSide)
    return nullptr;

  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = static_cast<LONG>(width);
  header.bV5Height = -static_cast<LONG>(height);  // top-down, as WIC delivers rows
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  // The masks describe BGRA bytes read as a little-endian 32-bit number, matching the converter's
  // output.
  header.bV5RedMask = 0x00ff0000;
  header.bV5GreenMask = 0x0000ff00;
  header.bV5BlueMask = 0x000000ff;
  header.bV5AlphaMask = 0xff000000;
  void* pixels = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP color = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &pixels, nullptr, 0);
  if (screen) ReleaseDC(nullptr, screen);
  if (!color) return nullptr;
  // Rows of 32-bit pixels are already aligned as a DIB requires, so there is no padding: 16 pixels
  // take 64 bytes.
  const UINT stride = width * 4;
  HICON icon = nullptr;
  if (SUCCEEDED(converter->CopyPixels(nullptr, stride, stride * height, static_cast<BYTE*>(pixels)))) {
    // The alpha channel draws the icon; the mask only has to exist.
    HBITMAP mask = CreateBitmap(static_cast<int>(width), static_cast<int>(height), 1, 1, nullptr);
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmColor = color;
    info.hbmMask = mask;
    if (mask) icon = CreateIconIndirect(&info);
    if (mask) DeleteObject(mask);
  }
  // CreateIconIndirect copies both bitmaps, so they are deleted whether or not it succeeded.
  DeleteObject(color);
  return icon;
}

}  // namespace tessel::platform::win32
