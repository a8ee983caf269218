#pragma once
#include <string>
#include <string_view>
#include <vector>

// The icon of a Windows program, as Wine's menu builder takes it for a menu entry: the first icon
// group (RT_GROUP_ICON) of the program's resources, each of its images (RT_ICON) as a PNG file.
namespace tavora {

struct IconImage {
  int Width = 0;   // 1..256
  int Height = 0;  // 1..256
  int BitCount = 0;
  std::string Png;  // a complete PNG file
};

// The images of the first icon group of the PE file (a program or a DLL) in pe, in the group's
// order: a PNG image as it is stored, a device-independent bitmap (1, 4, 8, 24 or 32 bits per
// pixel with its AND mask) converted to RGBA PNG. Empty when pe is no PE file, has no icon group,
// or the group's images cannot be read; an image that cannot be read is left out. Reads only
// inside pe; never throws for any input.
std::vector<IconImage> ExtractIconGroup(std::string_view pe);

// One image per size, as Wine writes them: for each width and height the image of that size with
// the most bits per pixel (the later one of equals), in the order the sizes first appear.
std::vector<IconImage> BestImagePerSize(const std::vector<IconImage>& images);

}  // namespace tavora
