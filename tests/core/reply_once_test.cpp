// A page call is settled exactly once: the first answer wins, a handler that drops its reply
// settles the call with an error, and answers racing from several threads deliver one.
#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "utils/bridge/reply.h"
#include "utils/guarded.h"

namespace vextral {
namespace {

using nlohmann::json;

struct Delivered {
  std::mutex mutex;
  std::vector<std::string> seen;  // "ok:<json>" or "error:<text>"
  ReplyOnce::Deliver sink() {
    return [this](Result<json> r) {
      std::lock_guard<std::mutex> lock(mutex);
      seen.push_back(r.ok() ? "ok:" + r.value().dump() : "error:" + r.error());
    };
  }
};

TEST(ReplyOnce, FirstAnswerWinsAndLaterOnesAreDropped) {
  Delivered d;
  {
    Reply reply = reply_once(d.sink());
    Reply copy = reply;
    reply(json(1));
    copy(json(2));
    reply(make_error("late"));
  }  // answered: dropping the copies adds nothing
  EXPECT_EQ(d.seen, (std::vector<std::string>{"ok:1"}));
}

TEST(ReplyOnce, ADroppedReplySettlesTheCallWithAnErrorOnce) {
  Delivered d;
  {
    Reply reply = reply_once(d.sink());
    Reply kept = reply;
    { Reply discarded = std::move(reply); }
    EXPECT_TRUE(d.seen.empty()) << "a copy still holds the call";
  }
  EXPECT_EQ(d.seen, (std::vector<std::string>{std::string("error:") + kCallEndedWithoutAnswer}));
}

TEST(ReplyOnce, ABodyThatAnswersAndThenThrowsKeepsItsAnswer) {
  // What a facility does: the body's exception becomes an error reply after the body ran.
  Delivered d;
  Reply reply = reply_once(d.sink());
  auto done = guarded<int>("x|y", [&]() -> Result<int> {
    reply(json("answered"));
    throw std::runtime_error("after the answer");
  });
  ASSERT_FALSE(done);
  reply(make_error(done.error()));
  EXPECT_EQ(d.seen, (std::vector<std::string>{"ok:\"answered\""}));
}

TEST(ReplyOnce, AnswersRacingFromThreadsDeliverOne) {
  for (int round = 0; round < 20; ++round) {
    Delivered d;
    {
      Reply reply = reply_once(d.sink());
      std::vector<std::thread> threads;
      for (int i = 0; i < 4; ++i) threads.emplace_back([reply, i] { reply(json(i)); });
      for (auto& t : threads) t.join();
    }
    ASSERT_EQ(d.seen.size(), 1u) << "round " << round;
    EXPECT_EQ(d.seen[0].rfind("ok:", 0), 0u);
  }
}

}  // namespace
}  // namespace vextral
