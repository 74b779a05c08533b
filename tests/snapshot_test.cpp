// Snapshots of the canvas: an 8-bit indexed PNG whose indices are the colour numbers and whose
// palette holds the display colours of the adapter's palette, and the raw plane beside it.
#include "monitor/script/snapshot.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "monitor/script/movie.h"
#include "monitor/window/screenshot.h"
#include "platform/clock.h"
#include "platform/console_font.h"
#include "platform/palette.h"
#include "tests/script_run.h"

using kabinet::testing::canvas_region;

namespace {

// What decode reads from one PNG, kept in vectors so it outlives libpng's own structures. The
// defaults stand for a missing part: no palette entries, no indices, no pHYs chunk. A test
// therefore checks a size before it indexes either vector.
struct Decoded_png {
  uint32_t width = 0, height = 0;
  int bit_depth = 0, colour_type = 0;
  std::vector<png_color> palette;
  std::vector<uint8_t> indices;  // row by row; read only when the rows are one byte a pixel
  bool has_phys = false;
  png_uint_32 phys_x = 0, phys_y = 0;
  int phys_unit = -1;
};

// The reading position in a PNG held in memory. The string is held by reference, so it must live
// as long as the decoding; a temporary passed to decode lasts until the end of the calling
// statement.
struct Png_source {
  const std::string& png;
  size_t offset = 0;
};

// libpng's read callback. It has no way to return a short count, so too little data goes to
// png_error, which jumps back to the setjmp in decode. The offset grows by lengths already
// checked, so the subtraction cannot wrap below zero.
void read_png_bytes(png_structp reader, png_bytep data, size_t length) {
  auto& source = *static_cast<Png_source*>(png_get_io_ptr(reader));
  if (length > source.png.size() - source.offset) png_error(reader, "the PNG ends early");
  std::memcpy(data, source.png.data() + source.offset, length);
  source.offset += length;
}

// False when libpng refuses the file.
bool decode(const std::string& png, Decoded_png& decoded) {
  Png_source source{png};
  png_structp reader = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(reader);
  // setjmp returns 0 on the first pass; a libpng error in the calls below lands here again with a
  // nonzero value. reader and info are set before this point and not changed between it and the
  // jump, so their values still hold for the clean-up.
  if (setjmp(png_jmpbuf(reader))) {
    png_destroy_read_struct(&reader, &info, nullptr);
    return false;
  }
  png_set_read_fn(reader, &source, read_png_bytes);
  png_read_info(reader, info);
  decoded.width = png_get_image_width(reader, info);
  decoded.height = png_get_image_height(reader, info);
  decoded.bit_depth = png_get_bit_depth(reader, info);
  decoded.colour_type = png_get_color_type(reader, info);
  png_colorp palette = nullptr;
  int entries = 0;
  // The palette pointer refers to memory owned by info, so the entries are copied out before the
  // structures are destroyed.
  if (png_get_PLTE(reader, info, &palette, &entries)) decoded.palette.assign(palette, palette + entries);
  decoded.has_phys = png_get_pHYs(reader, info, &decoded.phys_x, &decoded.phys_y, &decoded.phys_unit) != 0;
  // Equal numbers mean one byte a pixel, as in an 8-bit indexed image: 640 bytes for 640 pixels.
  // Packed 4-bit rows would take 320 and RGB rows 1920; for those the indices stay empty and
  // decode still returns true.
  if (png_get_rowbytes(reader, info) == decoded.width) {
    decoded.indices.resize(size_t{decoded.width} * decoded.height);
    for (uint32_t row = 0; row < decoded.height; ++row)
      png_read_row(reader, decoded.indices.data() + row * decoded.width, nullptr);
    // Reads on to the end chunk, so a file cut off after its last row is refused too.
    png_read_end(reader, nullptr);
  }
  png_destroy_read_struct(&reader, &info, nullptr);
  return true;
}

TEST(CanvasSnapshot, PngIndicesAreColourNumbersAndItsPaletteTheDisplayColours) {
  auto video = std::make_unique<kabinet::Video>();
  video->mode = kabinet::graphics_mode;
  std::copy(kabinet::standard_palette.begin(), kabinet::standard_palette.end(), video->palette);
  video->palette[0] = 1;  // the background colour a program sets: the snapshot shows the current palette
  // The marks sit at two opposite corners and the centre, with different colours on neighbouring
  // pixels, so swapped axes or a shift by one pixel changes the expected regions.
  const struct {
    int x, y;
    uint8_t colour;
  } marks[] = {{0, 0, 6},      {1, 0, 8},     {2, 0, 15},    {0, 1, 15},    {3, 1, 6},
               {320, 175, 12}, {639, 348, 8}, {638, 349, 6}, {639, 349, 15}};
  for (const auto& mark : marks) video->pixels[mark.y][mark.x] = mark.colour;
  // One hex digit a pixel, one string a row. The mark at (320, 175) is the C in the middle of the
  // 3 by 3 region that starts at (319, 174); the last region starts at (637, 347), so its F is the
  // pixel (639, 349).
  const std::vector<std::string> top_left = {"68F0", "F006"}, centre = {"000", "0C0", "000"},
                                 bottom_right = {"000", "008", "06F"};

  const auto files = kabinet::monitor::snapshot_files(*video);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].extension, ".png");
  EXPECT_EQ(files[1].extension, ".raw");

  const std::string& raw = files[1].content;
  // 640 x 350 pixels at one byte each, without header or row padding.
  ASSERT_EQ(raw.size(), 224000u);
  const std::vector<uint8_t> plane(raw.begin(), raw.end());
  EXPECT_EQ(canvas_region(plane, 0, 0, 4, 2), top_left);
  EXPECT_EQ(canvas_region(plane, 319, 174, 3, 3), centre);
  EXPECT_EQ(canvas_region(plane, 637, 347, 3, 3), bottom_right);

  Decoded_png png;
  ASSERT_TRUE(decode(files[0].content, png));
  EXPECT_EQ(png.width, 640u);
  EXPECT_EQ(png.height, 350u);
  EXPECT_EQ(png.bit_depth, 8);
  EXPECT_EQ(png.colour_type, PNG_COLOR_TYPE_PALETTE);
  ASSERT_EQ(png.palette.size(), 16u);
  const struct {
    int number;
    // Colour 0 is expected as blue because the test put 1 in palette entry 0; the other rows are
    // colours of the standard palette.
    uint8_t red, green, blue;
  } colours[] = {{0, 0x00, 0x00, 0xAA}, {6, 0xAA, 0x55, 0x00},  {7, 0xAA, 0xAA, 0xAA},
                 {8, 0x55, 0x55, 0x55}, {14, 0xFF, 0xFF, 0x55}, {15, 0xFF, 0xFF, 0xFF}};
  for (const auto& c : colours) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(png.palette[c.number].red, c.red);
    EXPECT_EQ(png.palette[c.number].green, c.green);
    EXPECT_EQ(png.palette[c.number].blue, c.blue);
  }
  EXPECT_EQ(canvas_region(png.indices, 0, 0, 4, 2), top_left);
  EXPECT_EQ(canvas_region(png.indices, 319, 174, 3, 3), centre);
  EXPECT_EQ(canvas_region(png.indices, 637, 347, 3, 3), bottom_right);
  EXPECT_TRUE(png.indices == plane) << "the PNG's indices differ from the raw plane";
  EXPECT_FALSE(png.has_phys) << "the snapshot's PNG has no pixel shape";
}

// The text screen's picture: each cell in the console font, the dots in the foreground's colour
// number and the rest in the background's, a blinking character shown; the standard colours.
TEST(TextSnapshot, PngIsTheScreenInTheConsoleFont) {
  auto video = std::make_unique<kabinet::Video>();
  video->mode = kabinet::text_mode;
  // Blank cells of attribute 0x07 give a known background, colour 0, wherever the test sets
  // nothing else.
  for (auto& row : video->cells)
    for (kabinet::Cell& cell : row) cell = {' ', 0x07};
  // The low four bits of the attribute are the foreground, 14, and the high bits the background,
  // 1; these are the two numbers expected in the dot loop below.
  video->cells[0][0] = {'A', 0x1E};     // yellow on blue
  video->cells[24][79] = {0xDB, 0xCC};  // a full block, blinking light red on red
  const auto files = kabinet::monitor::snapshot_files(*video);
  // Text mode gives three files with the picture last, whereas graphics mode gives two with the
  // picture first.
  ASSERT_EQ(files.size(), 3u);
  ASSERT_EQ(files[2].extension, ".png");
  Decoded_png png;
  ASSERT_TRUE(decode(files[2].content, png));
  ASSERT_EQ(png.width, 640u);
  ASSERT_EQ(png.height, 350u);
  ASSERT_EQ(png.indices.size(), 224000u);
  for (int line = 0; line < 14; ++line)
    for (int dot = 0; dot < 8; ++dot) {
      // The highest bit of a font byte is the leftmost dot: dot 0 tests 0x80 and dot 7 tests 0x01.
      // A cell is 8 dots wide and 14 lines high, so 80 by 25 cells fill 640 by 350.
      const bool ink = kabinet::console_font[uint8_t{'A'}][line] & (0x80 >> dot);
      EXPECT_EQ(png.indices[line * 640 + dot], ink ? 14 : 1) << line << "," << dot;
    }
  // The last pixel belongs to cell [24][79]. Of its attribute 0xCC the low half gives foreground
  // 12; the high half is the blink bit and background 4, so a character drawn in its hidden phase
  // would give 4 here.
  EXPECT_EQ(png.indices[349 * 640 + 639], 12);
  EXPECT_EQ(png.indices[200 * 640 + 320], 0);
  ASSERT_EQ(png.palette.size(), 16u);
  EXPECT_EQ(png.palette[6].green, 0x55) << "brown, not dark yellow";
  EXPECT_EQ(png.palette[14].blue, 0x55);
}

// The window's screenshot: the snapshot's picture with the 4:3 pixel shape, and beside it the
// same colour numbers enlarged to 1280x960 by nearest pixel; a second one in the same second takes
// the next name and writes over nothing.
TEST(Screenshot, IsTheSnapshotsPictureWithItsShapeBesideAnEnlargedCopyAndNeverOverwrites) {
  auto video = std::make_unique<kabinet::Video>();
  video->mode = kabinet::graphics_mode;
  std::copy(kabinet::standard_palette.begin(), kabinet::standard_palette.end(), video->palette);
  video->palette[0] = 36;
  // The colour changes with each row and every 40 pixels across, so a picture scaled from the
  // wrong row is noticed.
  for (int y = 0; y < 350; ++y)
    for (int x = 0; x < 640; ++x) video->pixels[y][x] = static_cast<uint8_t>((x / 40 + y) % 16);
  // mkdtemp replaces the six X's in the string's own buffer, so afterwards folder holds the real
  // name of the new directory.
  std::string folder = (std::filesystem::temp_directory_path() / "kabinet-screenshot-XXXXXX").string();
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  // The test does not create this folder; save_screenshot has to make it and the Kabinet folder
  // inside it.
  const std::string pictures = folder + "/Pictures";
  const auto read_whole = [](const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
  };

  const auto first = kabinet::monitor::save_screenshot(*video, pictures, "probe-2001-01-01-12-00-00");
  ASSERT_EQ(first.error, "");
  EXPECT_EQ(first.file, pictures + "/Kabinet/probe-2001-01-01-12-00-00.png");
  // The screenshot just written serves as the path that exists but is not a folder.
  EXPECT_NE(kabinet::monitor::save_screenshot(*video, first.file, "probe").error, "")
      << "a pictures folder that is a file is refused, not written into";
  // The same stem again stands for a second screenshot within one second; the number goes before
  // the extension.
  const auto second = kabinet::monitor::save_screenshot(*video, pictures, "probe-2001-01-01-12-00-00");
  ASSERT_EQ(second.error, "");
  EXPECT_EQ(second.file, pictures + "/Kabinet/probe-2001-01-01-12-00-00-2.png");

  Decoded_png exact, enlarged, snapshot;
  ASSERT_TRUE(decode(read_whole(first.file), exact));
  ASSERT_TRUE(decode(read_whole(pictures + "/Kabinet/probe-2001-01-01-12-00-00-1280x960.png"), enlarged));
  ASSERT_TRUE(decode(kabinet::monitor::snapshot_files(*video)[0].content, snapshot));
  EXPECT_EQ(exact.colour_type, PNG_COLOR_TYPE_PALETTE);
  EXPECT_TRUE(exact.has_phys);
  // With an unknown unit the two densities give only a ratio: 640 / 48 is 13.33 and 350 / 35 is
  // 10, which is 4:3.
  EXPECT_EQ(exact.phys_x, 48u);
  EXPECT_EQ(exact.phys_y, 35u);
  EXPECT_EQ(exact.phys_unit, PNG_RESOLUTION_UNKNOWN);
  EXPECT_TRUE(exact.indices == snapshot.indices);
  ASSERT_EQ(exact.palette.size(), 16u);
  EXPECT_EQ(exact.palette[0].red, 0xFF) << "colour 0 shown as the palette sets it";
  // A png_color is three bytes, red, green and blue, so comparing 3 bytes compares the whole
  // entry.
  for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(std::memcmp(&exact.palette[i], &snapshot.palette[i], 3), 0) << i;

  ASSERT_EQ(enlarged.width, 1280u);
  ASSERT_EQ(enlarged.height, 960u);
  EXPECT_EQ(enlarged.colour_type, PNG_COLOR_TYPE_PALETTE);
  // Width doubles exactly, so the source column is x / 2. Height grows from 350 to 960, and
  // multiplying before dividing keeps the fraction until the end: y 959 gives 335650 / 960 = 349,
  // the last row, and y 3 gives row 1.
  for (const auto& [x, y] : {std::pair{0, 0}, {1279, 959}, {81, 3}, {640, 480}, {3, 957}})
    EXPECT_EQ(enlarged.indices[y * 1280 + x], exact.indices[(y * 350 / 960) * 640 + x / 2]) << x << "," << y;
  std::filesystem::remove_all(folder);
}

// Each case pairs the text of a user-dirs file with the folder expected for the home /home/a.
// Accepted are a quoted absolute path and a quoted path under $HOME, with escaped quotes resolved
// and a trailing slash dropped. Another variable, a command substitution, a relative path, a
// missing closing quote or text after it falls back to Pictures in the home, as does a key that
// merely begins with the right name.
TEST(Screenshot, PicturesFolderIsTheOneUserDirsNamesInEitherSafeForm) {
  const struct {
    const char* user_dirs;
    const char* folder;
  } cases[] = {
      {"", "/home/a/Pictures"},
      {"# a comment\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "/home/a/Bilder"},
      {"XDG_PICTURES_DIR=\"/srv/pictures/\"\n", "/srv/pictures"},
      {"XDG_PICTURES_DIR=\"$HOME/My \\\"shots\\\"\"\n", "/home/a/My \"shots\""},
      {"XDG_PICTURES_DIR=\"$OTHER/x\"\n", "/home/a/Pictures"},
      {"XDG_PICTURES_DIR=\"$HOME/$(rm -rf x)\"\n", "/home/a/Pictures"},
      {"XDG_PICTURES_DIR=\"relative\"\n", "/home/a/Pictures"},
      {"XDG_PICTURES_DIR=\"/open\n", "/home/a/Pictures"},
      {"XDG_PICTURES_DIR=\"/a\" trailing\n", "/home/a/Pictures"},
      {"XDG_PICTURES_DIRS=\"/b\"\nXDG_DESKTOP_DIR=\"/c\"\n", "/home/a/Pictures"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(kabinet::monitor::pictures_folder("/home/a", c.user_dirs), c.folder) << c.user_dirs;
  // Only the start of the stem is compared, which leaves the part made from the time unchecked.
  EXPECT_EQ(kabinet::monitor::screenshot_stem("shell", 0).substr(0, 6), "shell-");
  // The slash and the space become underscores, so a program's name cannot add a folder to the
  // path; a name of just two dots is replaced altogether.
  EXPECT_EQ(kabinet::monitor::screenshot_stem("../x y", 0).substr(0, 7), ".._x_y-");
  EXPECT_EQ(kabinet::monitor::screenshot_stem("..", 0).substr(0, 8), "kabinet-");
}

// The run as an animation: banner's marquee steps once a tick. Played back, the frames' delays add
// up to the run's time on the clock, and the picture shown at a tick is the snapshot taken then,
// its rows repeated to 480 by nearest row.
TEST(Movie, PlaysTheRunOnTheClockAndShowsTheSnapshotsAtTheirTicks) {
  kabinet::testing::Script_options options;
  options.movie = "run.gif";
  // The script runs 3 + 3 + 1 = 7 ticks, with snapshot a taken at tick 3 and b at tick 6; the
  // checks below rely on these numbers.
  const auto run = kabinet::testing::run_script(
      "banner", "type Кабинет\nkey Enter\nticks 3\nsnap a\nticks 3\nsnap b\nticks 1\n", options);
  ASSERT_EQ(run.status, 0) << run.errors;
  // Converts a tick count to GIF time, rounded to the nearest hundredth by adding half a divisor.
  // The count is converted as a whole, so rounding errors do not pile up from tick to tick as they
  // would if each tick were rounded and then summed.
  const auto hundredths = [](int ticks) {
    const uint64_t units = uint64_t{kabinet::platform::clock_units_per_tick} * ticks;
    return static_cast<int>((units + kabinet::platform::clock_units_per_hundredth / 2) /
                            kabinet::platform::clock_units_per_hundredth);
  };

  int error = 0;
  GifFileType* gif = DGifOpenFileName((run.folder + "/run.gif").c_str(), &error);
  ASSERT_NE(gif, nullptr) << GifErrorString(error);
  ASSERT_EQ(DGifSlurp(gif), GIF_OK) << GifErrorString(gif->Error);
  EXPECT_EQ(gif->SWidth, 640);
  EXPECT_EQ(gif->SHeight, 480);
  ASSERT_GT(gif->ImageCount, 5) << "a frame for each step of the marquee";
  // The options are reused for a second run whose movie cannot be written; the first GIF is
  // already in memory, so the checks on it go on unaffected.
  options.movie = "no/such/folder/run.gif";
  const auto unwritable = kabinet::testing::run_script("banner", "ticks 1\n", options);
  EXPECT_EQ(unwritable.status, 70);
  EXPECT_NE(unwritable.errors.find("cannot write no/such/folder/run.gif"), std::string::npos) << unwritable.errors;
  std::map<int, std::vector<uint8_t>> shown_at;  // the composed picture at each frame's start
  // 255 is not one of the 16 colour numbers, so a pixel that no frame has drawn shows up as a
  // difference from the snapshot.
  std::vector<uint8_t> screen(640 * 480, 255);
  const ColorMapObject* colours = gif->SColorMap;
  int start = 0;
  for (int frame = 0; frame < gif->ImageCount; ++frame) {
    const SavedImage& image = gif->SavedImages[frame];
    const GifImageDesc& place = image.ImageDesc;
    // Checked before the copy below, which would otherwise write outside screen.
    ASSERT_TRUE(place.Left >= 0 && place.Top >= 0 && place.Left + place.Width <= 640 &&
                place.Top + place.Height <= 480);
    if (frame > 0) {
      EXPECT_LT(place.Width * place.Height, 640 * 480) << "frame " << frame << " is not its changed part";
    }
    // A frame's own table takes the place of the screen's one, so after the loop colours is the
    // last table met.
    if (place.ColorMap) colours = place.ColorMap;
    // Lays the frame's rectangle over the picture so far. Its rows are packed at the frame's own
    // width, while the screen's are 640 apart; pixels outside the rectangle keep what earlier
    // frames drew.
    for (int y = 0; y < place.Height; ++y)
      std::memcpy(&screen[(place.Top + y) * 640 + place.Left], image.RasterBits + y * place.Width, place.Width);
    GraphicsControlBlock control{};
    // Fails when the frame has no graphics control block, since without one it has no delay to add
    // up.
    ASSERT_EQ(DGifSavedExtensionToGCB(gif, frame, &control), GIF_OK);
    EXPECT_GE(control.DelayTime, 2) << "frame " << frame;
    // Stored before the delay is added, so the key is the moment the frame appears. Delays of at
    // least 2 keep the keys distinct.
    shown_at[start] = screen;
    start += control.DelayTime;
  }
  EXPECT_EQ(start, hundredths(7)) << "the delays add up to the run's seven ticks";
  ASSERT_NE(colours, nullptr);

  for (const auto& [snap, ticks] : {std::pair{"a", 3}, {"b", 6}}) {
    SCOPED_TRACE(snap);
    // Has to come before the lookup: operator[] on a missing key would insert an empty picture,
    // and the row comparison would read past it.
    ASSERT_TRUE(shown_at.count(hundredths(ticks))) << "no frame starts at tick " << ticks;
    const std::vector<uint8_t>& shown = shown_at[hundredths(ticks)];
    Decoded_png png;
    ASSERT_TRUE(decode(*run.file(std::string(snap) + ".png"), png));
    // The same nearest-row rule as the enlarged screenshot, here from 350 to 480: rows 0 and 1
    // both show row 0, row 2 shows row 1, and row 479 shows row 349.
    for (int y = 0; y < 480; ++y)
      ASSERT_EQ(std::memcmp(&shown[y * 640], &png.indices[(y * 350 / 480) * 640], 640), 0) << "row " << y;
    for (int number = 0; number < 16; ++number)
      EXPECT_EQ(colours->Colors[number].Red, png.palette[number].red) << number;
  }
  DGifCloseFile(gif, &error);
}

// A palette changed by the program: the frame carries its own colour table, the first frame's
// stays the screen's.
TEST(Movie, AFrameOfAnotherPaletteHasItsOwnColourTable) {
  kabinet::testing::Script_options options;
  options.movie = "run.gif";
  options.display = kabinet::testing::Display::graphics;
  // The first five ticks record frames before bars is typed, so the movie begins with the earlier
  // palette. The snapshot comes last, which lets its palette be compared with that of the final
  // frame.
  const auto run = kabinet::testing::run_script("probe", "ticks 5\ntype bars\nkey Enter\nticks 5\nsnap s\n", options);
  ASSERT_EQ(run.status, 0) << run.errors;
  int error = 0;
  GifFileType* gif = DGifOpenFileName((run.folder + "/run.gif").c_str(), &error);
  ASSERT_NE(gif, nullptr) << GifErrorString(error);
  ASSERT_EQ(DGifSlurp(gif), GIF_OK) << GifErrorString(gif->Error);
  ASSERT_GE(gif->ImageCount, 2);
  // A null table means the frame uses the screen's table, whose colour 0 is checked next.
  EXPECT_EQ(gif->SavedImages[0].ImageDesc.ColorMap, nullptr);
  EXPECT_EQ(gif->SColorMap->Colors[0].Red, 0) << "the first frame's colour 0 is black";
  const SavedImage& last = gif->SavedImages[gif->ImageCount - 1];
  // Checked first because the loop below reads its colours through this pointer.
  ASSERT_NE(last.ImageDesc.ColorMap, nullptr);
  Decoded_png png;
  ASSERT_TRUE(decode(*run.file("s.png"), png));
  for (int number = 0; number < 16; ++number) {
    EXPECT_EQ(last.ImageDesc.ColorMap->Colors[number].Red, png.palette[number].red) << number;
    EXPECT_EQ(last.ImageDesc.ColorMap->Colors[number].Blue, png.palette[number].blue) << number;
  }
  EXPECT_EQ(last.ImageDesc.ColorMap->Colors[0].Red, 0xFF) << "colour 0 shown as bright red";
  DGifCloseFile(gif, &error);
}

}  // namespace
