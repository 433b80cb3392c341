// The `local_table` command with stand-in engine scripts: the table option reaches the engine,
// the answer comes back as a workbook in the cloud result's shape, and the engine's failures and
// argument mistakes come back as text recognition gives them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>

#include <nlohmann/json.hpp>

#include "cmds/command_handler.h"
#include "states/app_context.h"
#include "temp_dir.h"
#include "utils/engine/engine_runner.h"

namespace vextral {
namespace {

using json = nlohmann::json;

class LocalTable : public ::testing::Test {
 protected:
  ~LocalTable() override { set_ocr_engine_path(""); }

  void engine(const std::string& body) {
    auto path = dir_.write("ocr", "#!/bin/sh\n" + body + "\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    set_ocr_engine_path(path.string());
  }

  Result<json> call(json args) {
    std::promise<Result<json>> done;
    handle_command(app_, "local_table", args,
                   [&](Result<json> r) { done.set_value(std::move(r)); });
    return done.get_future().get();
  }

  testing::TempDir dir_;
  AppContext app_;  // no pool: the command runs on the calling thread
};

TEST_F(LocalTable, AnswersTheWorkbookOfTheEnginesGrid) {
  // Answers a table only when "--table" comes before the picture, as engine options do.
  engine(R"(if [ "$1 $2 $3 $4" = "--table -l en-US -d" ]; then
  echo '{"lines":[],"size":{},"table":{"rows":1,"columns":2,"cells":['
  echo '{"row":0,"column":0,"rowSpan":1,"columnSpan":2,"text":"both"}]}}'
else echo "unexpected arguments: $*"; exit 1; fi)");
  auto r = call({{"lang", "en-US"}, {"dataurl", "data:image/png;base64,AA=="}});
  ASSERT_TRUE(r) << r.error();
  ASSERT_TRUE(r->is_object());
  EXPECT_EQ(r->size(), 1u);
  EXPECT_EQ(r->at("base64").get<std::string>().rfind("UEsDB", 0), 0u) << "Base64 of a zip archive";
}

TEST_F(LocalTable, FailuresAreTheEnginesOwnTextsAndArgumentErrors) {
  engine("echo 'Unsupported image format'; exit 1");
  auto r = call({{"lang", "en-US"}, {"dataurl", "data:,"}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Unsupported image format");

  engine("echo 'not json'");
  r = call({{"lang", "en-US"}, {"dataurl", "data:,"}});
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("not a JSON document"), std::string::npos) << r.error();

  r = call({{"lang", "en-US"}});
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("`dataurl`"), std::string::npos) << r.error();
  EXPECT_NE(r.error().find("local_table"), std::string::npos) << r.error();
}

}  // namespace
}  // namespace vextral
