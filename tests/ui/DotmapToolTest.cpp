/*
 * Runs the lumark-tool executable through a shell and judges it by its exit status, its standard
 * error and the file it writes. Each test keeps its inputs, the output and the captured errors in
 * a temporary folder of its own. The statuses are told apart: 0 for a written map, 2 for a refused
 * input, 3 for a wrong file size, 4 for an output that cannot be written.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <QImage>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "picture/Bmp.h"
#include "picture/Halftone.h"
#include "support/BmpFiles.h"
#include "support/FakePlatform.h"

namespace lumark {
namespace {

namespace fs = std::filesystem;

struct ToolRun {
  int status = -1;
  std::string errors;
};

// lumark-tool dotmap IN OUT, as a process; what it says on standard error.
ToolRun Dotmap(const fs::path& in, const fs::path& out, const fs::path& errors) {
  // The single quotes keep a path with spaces in one piece. The shell empties the errors file at
  // each run, so no message of an earlier run is left in it.
  const std::string command = std::string(LUMARK_TOOL_PATH) + " dotmap '" + in.string() + "' '" +
                              out.string() + "' 2>'" + errors.string() + "'";
  // std::system gives a wait status, not the exit code, so it must be unpacked; -1 stands for a
  // run that did not exit normally.
  const int raw = std::system(command.c_str());
  ToolRun run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  const auto bytes = testing::ReadFile(errors);
  run.errors.assign(bytes.begin(), bytes.end());
  return run;
}

struct ToolFolder {
  testing::FakePlatform platform;  // a temporary folder
  fs::path At(const std::string& name) { return platform.ProgramFolder() / name; }
};

TEST(DotmapTool, WritesTheTonesOfTheMapAsABinaryPgm) {
  ToolFolder f;
  // Equal channels make a grey slope that wraps: the last corner is 69 * 3 + 65 * 2 = 337, stored
  // as 81. A row takes 210 bytes, which BMP pads to 212, so mishandled padding would shift the
  // tones.
  auto picture = testing::Bmp24(70, 66, [](int32_t x, int32_t y) {
    const auto v = static_cast<uint8_t>((x * 3 + y * 2) % 256);
    return testing::Bgr{v, v, v};
  });
  testing::WriteFile(f.At("in.BMP"), picture);
  const ToolRun run = Dotmap(f.At("in.BMP"), f.At("out.pgm"), f.At("errors.txt"));
  ASSERT_EQ(run.status, 0) << run.errors;

  const BmpHeader header = ReadBmpHeader(picture);
  // The map has one byte more than its 4620 dots; the spare one is left out of the expected file
  // below.
  std::vector<uint8_t> map(70 * 66 + 1);
  DecodeBmpTones(picture, header, map);
  Halftone(map, 70, 66);
  const std::string heading = "P5\n70 66\n255\n";
  std::vector<uint8_t> expected(heading.begin(), heading.end());
  expected.insert(expected.end(), map.begin(), map.end() - 1);
  EXPECT_EQ(testing::ReadFile(f.At("out.pgm")), expected);
}

TEST(DotmapTool, AJpegGoesThroughThePictureLoader) {
  ToolFolder f;
  QImage white(40, 30, QImage::Format_RGB32);
  white.fill(Qt::white);
  ASSERT_TRUE(white.save(QString::fromStdString(f.At("photo.jpg").string())));
  const ToolRun run = Dotmap(f.At("photo.jpg"), f.At("out.pgm"), f.At("errors.txt"));
  ASSERT_EQ(run.status, 0) << run.errors;
  const auto pgm = testing::ReadFile(f.At("out.pgm"));
  const std::string heading = "P5\n40 30\n255\n";
  // This must stop the test on a short file, since the heading is then cut out by its length.
  ASSERT_EQ(pgm.size(), heading.size() + 40 * 30);
  EXPECT_EQ(std::string(pgm.begin(), pgm.begin() + static_cast<std::ptrdiff_t>(heading.size())), heading);
  EXPECT_EQ(pgm.back(), 255);
}

TEST(DotmapTool, RefusedFilesAndWrongFileSizesHaveTheirOwnStatus) {
  ToolFolder f;
  auto bits16 = testing::GreyBmp24(2, 2, 0);
  // Offset 28 of a BMP holds the bits per pixel, and offset 2, changed below, the file size it
  // declares.
  testing::PutU32(bits16, 28, 16);
  testing::WriteFile(f.At("bits16.bmp"), bits16);
  testing::WriteFile(f.At("text.png"), {'n', 'o'});
  auto wrongSize = testing::GreyBmp24(2, 2, 0);
  testing::PutU32(wrongSize, 2, 1000);
  testing::WriteFile(f.At("size.bmp"), wrongSize);

  // Nobody writes to the FIFOs: they are refused at once, not waited on.
  for (const char* fifo : {"fifo.bmp", "fifo.jpg"})
    ASSERT_EQ(::mkfifo(f.At(fifo).c_str(), 0600), 0);
  fs::create_directory(f.At("folder.png"));

  for (const char* refused :
       {"bits16.bmp", "text.png", "missing.bmp", "fifo.bmp", "fifo.jpg", "folder.png"}) {
    const ToolRun run = Dotmap(f.At(refused), f.At("out.pgm"), f.At("errors.txt"));
    EXPECT_EQ(run.status, 2) << refused;
    EXPECT_EQ(run.errors, "Лумарк не может открыть данный файл\n") << refused;
  }
  const ToolRun run = Dotmap(f.At("size.bmp"), f.At("out.pgm"), f.At("errors.txt"));
  EXPECT_EQ(run.status, 3);
  EXPECT_NE(run.errors.find("размер файла"), std::string::npos);
}

// An output that cannot be written has a status of its own, and nothing is left half written: not
// OUT, not the new file that was to take its place.
TEST(DotmapTool, AnOutputThatCannotBeWrittenHasItsOwnStatus) {
  ToolFolder f;
  testing::WriteFile(f.At("in.bmp"), testing::GreyBmp24(4, 3, 200));
  fs::create_directory(f.At("taken"));  // a folder where the output should go
  for (const fs::path& out : {f.At("missing") / "out.pgm", f.At("taken")}) {
    SCOPED_TRACE(out.string());
    const ToolRun run = Dotmap(f.At("in.bmp"), out, f.At("errors.txt"));
    EXPECT_EQ(run.status, 4);
    EXPECT_NE(run.errors.find("не удалось записать файл"), std::string::npos);
  }
  EXPECT_TRUE(fs::is_empty(f.At("taken")));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(f.platform.ProgramFolder()))
    names.push_back(entry.path().filename().string());
  // A directory iterator promises no order. The listing also shows that the absent folder was not
  // created; errors.txt comes from the shell's redirection.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"errors.txt", "in.bmp", "taken"}));
}

}  // namespace
}  // namespace lumark
