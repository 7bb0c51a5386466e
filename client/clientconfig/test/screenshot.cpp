// Writes the screen of $DISPLAY, or the rectangle X Y W H of it, as a PNG, for
// a person to look at after the window test.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2 && argc != 6) {
    std::fprintf(stderr, "usage: screenshot OUT.png [X Y W H]\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 1;
  const Window root = DefaultRootWindow(display);
  XWindowAttributes attributes;
  XGetWindowAttributes(display, root, &attributes);
  int x = 0, y = 0, w = attributes.width, h = attributes.height;
  if (argc == 6) {
    // XGetImage fails for a rectangle reaching outside the root window, so the corner is clamped
    // first and the size then to what remains. On a screen 1920 wide, X 1900 and W 100 give w =
    // 20. Text that is no number counts as 0, which makes a size 1.
    x = std::clamp(std::atoi(argv[2]), 0, attributes.width - 1);
    y = std::clamp(std::atoi(argv[3]), 0, attributes.height - 1);
    w = std::clamp(std::atoi(argv[4]), 1, attributes.width - x);
    h = std::clamp(std::atoi(argv[5]), 1, attributes.height - y);
  }
  XImage* image =
      XGetImage(display, root, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
  if (image == nullptr) return 1;
  FILE* out = std::fopen(argv[1], "wb");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // A libpng error in the calls below jumps back here and ends with 1; setjmp stands last because
  // it needs a valid png.
  if (out == nullptr || png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) return 1;
  png_init_io(png, out);
  png_set_IHDR(png, info, image->width, image->height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(3 * image->width);
  for (int r = 0; r < image->height; ++r) {
    for (int c = 0; c < image->width; ++c) {
      const unsigned long pixel = XGetPixel(image, c, r);
      // The shifts fit masks of ff0000, ff00 and ff: pixel 0x336699 is stored as 51, 102, 153.
      row[3 * c] = (pixel & image->red_mask) >> 16;
      row[3 * c + 1] = (pixel & image->green_mask) >> 8;
      row[3 * c + 2] = pixel & image->blue_mask;
    }
    png_write_row(png, row.data());
  }
  // Still writes to the file, so it must come before fclose.
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(out);
  XDestroyImage(image);
  XCloseDisplay(display);
  return 0;
}
