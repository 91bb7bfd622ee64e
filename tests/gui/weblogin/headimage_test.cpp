// The head-picture worker against the sandbox's head host: the gzip-encoded picture of a
// shop, the default picture of an unknown nick, an error page, and a completion whose owner
// is gone.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QObject>
#include <memory>
#include <optional>

#include "app/application.h"
#include "app/httpgetstreamthread.h"
#include "gui/app/waitfor.h"
#include "integration/web/websandbox.h"
#include "sandbox/top/topstore.h"
#include "sandbox/web/taobaoitems.h"

namespace lumora {
namespace {

// Holds copies of the worker's results taken inside the completion, so the test can read them
// after the completion returns.
struct TResult {
  bool success = false;
  QString message;
  QByteArray stream;
  QString url;
};

class HeadImage : public test::WebSandboxTest {
 protected:
  // Runs the worker and waits up to 20 s for its completion; if none arrives, the EXPECT records a
  // failure and nullopt is returned.
  std::optional<TResult> Fetch(const QString& nick, QObject* owner) {
    std::optional<TResult> result;
    TGetTaobaoHeadImgThread::Run(nick, owner, [&](THttpGetStreamThread& thread) {
      result = TResult{thread.Success, thread.Message, thread.Stream, thread.Url};
    });
    EXPECT_TRUE(WaitFor([&] { return result.has_value(); }, 20000));
    return result;
  }

  // Top-left pixel of the PNG, or an invalid colour if the bytes don't decode, which then never
  // equals an expected colour.
  static QColor Colour(const QByteArray& png) {
    const QImage image = QImage::fromData(png, "PNG");
    return image.isNull() ? QColor() : image.pixelColor(0, 0);
  }

  TMyApplication app_;
  // Lives as long as the fixture, so completions tied to it are delivered.
  QObject owner_;
};

// The two sandbox shops get their own head colour; the buyer and the unknown nick both get the
// default picture.
TEST_F(HeadImage, DownloadsTheShopsPictureInflatedAndTheDefaultForOthers) {
  const struct {
    QString nick;
    std::array<uint8_t, 3> rgb;
  } cases[] = {
      {QString::fromLatin1(sandbox::kTopDemoShop), sandbox::HeadColour(sandbox::kTopDemoShop)},
      {QString::fromLatin1(sandbox::kTopSecondShop), sandbox::HeadColour(sandbox::kTopSecondShop)},
      {QStringLiteral("lumora_buyer"), sandbox::kDefaultHeadColour},  // no shop
      {QStringLiteral("无此人 a&b"), sandbox::kDefaultHeadColour},
  };
  for (const auto& c : cases) {
    const std::optional<TResult> result = Fetch(c.nick, &owner_);
    ASSERT_TRUE(result) << c.nick.toStdString();
    EXPECT_TRUE(result->success) << result->message.toStdString();
    // The stream must begin with the PNG signature, so the gzip body was already unpacked.
    EXPECT_TRUE(result->stream.startsWith("\x89PNG")) << "inflated";
    EXPECT_EQ(Colour(result->stream), QColor(c.rgb[0], c.rgb[1], c.rgb[2])) << c.nick.toStdString();
  }
}

// The nick follows "cntaobao" in UTF-8 percent-encoding, with a space as '+', '&' as %26, and
// "*._-" kept as they are. The time in milliseconds goes into d.
TEST_F(HeadImage, AddressCarriesTheEncodedNickAndTheTime) {
  EXPECT_EQ(
      TaobaoHeadImageUrl(QStringLiteral("https://h:1/"), QStringLiteral("店 a&b*._-"), 1700000000123),
      QStringLiteral("https://h:1/wangwang/headshow.htm?longId=cntaobao%E5%BA%97+a%26b*._-&d=1700000000123"));
}

// The sandbox answers with 502, so the worker reports failure with "HTTP 502" and no stream.
TEST_F(HeadImage, AnErrorPageFailsWithItsStatus) {
  Switch("avatar", "bad_gateway", 1);
  const std::optional<TResult> result = Fetch(QString::fromLatin1(sandbox::kTopDemoShop), &owner_);
  ASSERT_TRUE(result);
  EXPECT_FALSE(result->success);
  EXPECT_EQ(result->message, QStringLiteral("HTTP 502"));
  EXPECT_TRUE(result->stream.isEmpty());
}

// A 300 ms delay means the owner is deleted before the download ends. Once no worker runs and
// pending events are drained, the completion must still not have been called.
TEST_F(HeadImage, NoCompletionWhenTheOwnerIsGone) {
  Switch("avatar", "latency_ms", 300);
  auto owner = std::make_unique<QObject>();
  bool called = false;
  TGetTaobaoHeadImgThread::Run(QString::fromLatin1(sandbox::kTopDemoShop), owner.get(),
                               [&](THttpGetStreamThread&) { called = true; });
  owner.reset();
  EXPECT_TRUE(WaitFor([] { return !TAsyncWorkSyncResultThread::AnyWorkerRunning(); }, 20000));
  DrainEvents();
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace lumora
