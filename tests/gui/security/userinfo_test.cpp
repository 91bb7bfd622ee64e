// The account page "我的账户": what it shows for a record (safety level, state buttons, money,
// data), which notifications refresh which part, the suggestion and complaint pages' addresses
// and the platform's page behind them, and the page in the main window's account tab for the
// signed-in demo dealer.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "common/platform/platformclient.h"
#include "common/text/datetime.h"
#include "forms/controls/uiimagebutton.h"
#include "forms/main/frmmain.h"
#include "forms/money/frmfinance.h"
#include "forms/security/frmchangepass.h"
#include "forms/security/frmsafecard.h"
#include "forms/security/frmuserinfo.h"
#include "forms/security/userinfologic.h"
#include "gui/security/securityfixture.h"

namespace lumora {
namespace {

using namespace test;

// The cases expect one safety level per item present: a mobile of exactly 11 characters, a safe
// card of exactly 12 characters, and a non-empty certificate string; so "N" and a ten-character
// number count as nothing, and 11 + "N" + cert gives 2.
TEST(UserInfoView, SafetyLevelAndStateButtonsFollowPhoneCardAndCertificate) {
  const struct {
    const char* mobile;
    const char* safeCard;
    const char* cert;
    int level;
    const char* picture;
  } cases[] = {
      {"", "", "", 0, "SafeLevelLow"},
      {"", "N", "", 0, "SafeLevelLow"},           // "N" is no card
      {"1380000000", "", "", 0, "SafeLevelLow"},  // ten characters: no phone
      {"138****0001", "", "", 1, "SafeLevelNormal"},
      {"", "ABCDEF123456", "", 1, "SafeLevelNormal"},
      {"", "", "cert", 1, "SafeLevelNormal"},
      {"138****0001", "N", "cert", 2, "SafeLevelHigh"},
      {"138****0001", "ABCDEF123456", "cert", 3, "SafeLevelBest"},
  };
  for (const auto& c : cases) {
    // Several rows share the same expected level, so the three inputs label any failure with the
    // row that produced it.
    SCOPED_TRACE(std::string(c.mobile) + "/" + c.safeCard + "/" + c.cert);
    TUserInfo user;
    user.Mobile = c.mobile;
    user.SafeCard = c.safeCard;
    // The certificate is not part of the TUserInfo record; it is passed as a separate argument,
    // and the cert button and the level follow that argument alone.
    const TUserInfoView view = UserInfoView(user, c.cert);
    EXPECT_EQ(view.safetyLevel, c.level);
    EXPECT_EQ(view.safetyPicture, QString::fromLatin1(c.picture));
    // The whole phone button is compared with PhoneButton of the 11-character test, so its hint
    // and both pictures must come from that one rule.
    EXPECT_EQ(view.phone, PhoneButton(user.Mobile.size() == 11));
    EXPECT_EQ(view.card.on, QByteArray(c.safeCard).size() == 12);
    EXPECT_EQ(view.cert.on, *c.cert != 0);
  }
  // Each state button's tooltip hint, normal picture and mouse-over picture are pinned for both
  // states; phone and card share the picture names "bound"/"NotBound", and the certificate uses
  // "installed"/"NotInstalled".
  const struct {
    TStateButton button;
    const char* hint;
    const char* picture;
    const char* over;
  } buttons[] = {
      {PhoneButton(true), "点此解绑手机", "bound", "unbind"},
      {PhoneButton(false), "点此绑定手机", "NotBound", "bind"},
      {CertButton(true), "点此卸载数字证书", "installed", "uninstall"},
      {CertButton(false), "点此安装数字证书", "NotInstalled", "install"},
      {CardButton(true), "点此解绑密保卡", "bound", "unbind"},
      {CardButton(false), "点此绑定密保卡", "NotBound", "bind"},
  };
  for (const auto& b : buttons) {
    EXPECT_EQ(b.button.hint, QString::fromUtf8(b.hint));
    EXPECT_EQ(b.button.picture, QString::fromLatin1(b.picture)) << b.hint;
    EXPECT_EQ(b.button.mouseOverPicture, QString::fromLatin1(b.over)) << b.hint;
  }
}

// Amounts get "￥" and three decimals, so 0.0004 shows as ￥0.000; Supplier 0 reads 分销商 and 2 reads
// 供货商; an unset sign-up time shows as an empty string.
TEST(UserInfoView, MoneyTypeAndDatesAsThePageShowsThem) {
  TUserInfo user;
  user.UserName = "dealer@example.com";
  user.Balance = 1234.5;
  user.LockedBalance = 0.0004;
  user.Supplier = 0;
  user.LoginCount = 17;
  TUserInfoView view = UserInfoView(user, {});
  EXPECT_EQ(view.balance, QStringLiteral("￥1234.500"));
  EXPECT_EQ(view.lockedBalance, QStringLiteral("￥0.000"));
  EXPECT_EQ(view.userType, QStringLiteral("分销商"));
  EXPECT_EQ(view.signUpTime, QString()) << "not set";
  EXPECT_EQ(view.loginCount, QStringLiteral("17"));
  user.Supplier = 2;
  // The assert stops the test if the date cannot be encoded, so the view is never built from an
  // unset time; 9:03:04 is expected zero-padded as 09:03:04.
  ASSERT_TRUE(EncodeDateTime(2013, 5, 20, 9, 3, 4, 0, user.SignUpTime));
  view = UserInfoView(user, {});
  EXPECT_EQ(view.userType, QStringLiteral("供货商"));
  EXPECT_EQ(view.signUpTime, QStringLiteral("2013-05-20 09:03:04"));
}

// A user-info change redraws the whole page, each narrower notification redraws only its own part,
// and unrelated messages such as shop changes redraw nothing.
TEST(UserInfoView, NotificationsRefreshTheirPart) {
  const struct {
    TMulticastMessageType type;
    TUserInfoRefresh refresh;
  } cases[] = {
      {mmtBalanceChanged, TUserInfoRefresh::Balance},  {mmtUserInfoChanged, TUserInfoRefresh::All},
      {mmtUserMobileChanged, TUserInfoRefresh::Phone}, {mmtDigitCertChanged, TUserInfoRefresh::Cert},
      {mmtSafeCardChanged, TUserInfoRefresh::Card},    {mmtMyShopsChanged, TUserInfoRefresh::Nothing},
      {mmtAskPostUserInfo, TUserInfoRefresh::Nothing},
  };
  // The type is printed as a number so a failing row can be told apart.
  for (const auto& c : cases) EXPECT_EQ(UserInfoRefreshFor(c.type), c.refresh) << int(c.type);
}

// The username is percent-encoded, '@' becoming %40; in the second case '&' and '=' become %26 and
// %3D, so "x&do=suggest" stays one value and the kind stays complaint.
TEST(UserInfoView, ReportPagesCarryTheAccountEncoded) {
  EXPECT_EQ(
      ReportPageUrl(TReportKind::Suggest, QStringLiteral("127.0.0.1:8080"), "a@b.com", "ABC123", 42),
      QStringLiteral("http://127.0.0.1:8080/html/report.jsp?do=suggest&username=a%40b.com&pass=ABC123&r=42"));
  // A name cannot add parameters of its own.
  EXPECT_EQ(ReportPageUrl(TReportKind::Complaint, QStringLiteral("h"), "x&do=suggest", "D", 7),
            QStringLiteral("http://h/html/report.jsp?do=complaint&username=x%26do%3Dsuggest&pass=D&r=7"));
}

// Closes the change-password window that the page test opens, before the base teardown closes the
// other security windows and restores the shared account row.
class UserInfoPage : public SecurityFixture {
 protected:
  void TearDown() override {
    if (QPointer<TFrmChangePass> window = OpenWindow<TFrmChangePass>()) window->close();
    SecurityFixture::TearDown();
  }
};

// The demo dealer (profile complete, no phone, no card, no certificate) in the account tab;
// each notification redraws its part, and the links open their windows.
TEST_F(UserInfoPage, TheAccountTabShowsTheSignedInDealerAndFollowsTheRecord) {
  // The page is checked only for a dealer whose loaded profile is complete.
  ASSERT_TRUE(ProgramUser().ProfileComplete);
  TFrmMain main;
  app_->Notify(mmtUserInfoChanged);
  DrainEvents();
  auto* tab = Find<TUiImageButton>(main, "tabMyAccount");
  ASSERT_TRUE(tab);
  ASSERT_TRUE(tab->isEnabled());
  // The tab's signal is emitted directly instead of clicking it with the mouse.
  emit tab->Clicked();
  TFrmUserInfo* page = main.UserInfoPage();
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->isVisibleTo(&main));
  EXPECT_EQ(Find<QLabel>(*page, "lblUsername")->text(), QString::fromUtf8(kPhoneAccount));
  EXPECT_EQ(Find<QLabel>(*page, "lblUserId")->text(), QString::fromLatin1(kPhoneAccountId));
  // The expected balance is computed in the sandbox from the stored column divided by 100 with
  // three decimals, e.g. 12345 gives "123.450" and the label "￥123.450".
  const QByteArray balance = PlatformColumn("printf('%.3f', balance / 100.0)");
  EXPECT_EQ(Find<QLabel>(*page, "lblBalance")->text(), QStringLiteral("￥") + QString::fromLatin1(balance));
  EXPECT_EQ(Find<QLabel>(*page, "imgSafeLevel")->property("picture").toString(),
            QStringLiteral("SafeLevelLow"));
  auto* phone = Find<TUiImageButton>(*page, "btnBindPhone");
  EXPECT_EQ(phone->toolTip(), QStringLiteral("点此绑定手机"));

  // A phone bound elsewhere: only its notification redraws the phone button and the level.
  ProgramUser().Mobile = "138****0001";
  // The balance is changed together with the mobile so the test can show that the phone
  // notification leaves the balance label alone.
  ProgramUser().Balance = 99.5;
  app_->Notify(mmtUserMobileChanged);
  EXPECT_EQ(phone->toolTip(), QStringLiteral("点此解绑手机"));
  EXPECT_EQ(phone->property("picture").toString(), QStringLiteral("bound"));
  EXPECT_EQ(Find<QLabel>(*page, "lblPhone")->text(), QStringLiteral("138****0001"));
  EXPECT_EQ(Find<QLabel>(*page, "imgSafeLevel")->property("picture").toString(),
            QStringLiteral("SafeLevelNormal"));
  EXPECT_NE(Find<QLabel>(*page, "lblBalance")->text(), QStringLiteral("￥99.500")) << "not a balance change";
  app_->Notify(mmtBalanceChanged);
  EXPECT_EQ(Find<QLabel>(*page, "lblBalance")->text(), QStringLiteral("￥99.500"));
  // A non-empty installed certificate plus the phone makes two items, so the level goes from
  // Normal to High.
  InstalledCert() = "installed-for-the-test";
  app_->Notify(mmtDigitCertChanged);
  EXPECT_EQ(Find<TUiImageButton>(*page, "btnDigitalCert")->toolTip(), QStringLiteral("点此卸载数字证书"));
  EXPECT_EQ(Find<QLabel>(*page, "imgSafeLevel")->property("picture").toString(),
            QStringLiteral("SafeLevelHigh"));
  ProgramUser().SafeCard = "ABCDEF123456";
  app_->Notify(mmtSafeCardChanged);
  EXPECT_EQ(Find<TUiImageButton>(*page, "btnSafeCard")->toolTip(), QStringLiteral("点此解绑密保卡"));
  // Phone, 12-character card and certificate make three items: the best level.
  EXPECT_EQ(page->View().safetyPicture, QStringLiteral("SafeLevelBest"));
  // Cleared so the certificate state does not carry into later tests of this executable.
  InstalledCert().clear();

  // "查看交易记录" opens the finance records; the password links open their windows.
  emit Find<QLabel>(*page, "lblFinance")->linkActivated(QStringLiteral("link"));
  QPointer<TFrmFinance> finance = OpenWindow<TFrmFinance>();
  ASSERT_TRUE(finance);
  finance->close();
  emit Find<QLabel>(*page, "lblChangePass")->linkActivated(QStringLiteral("link"));
  // This window stays open and is closed by UserInfoPage::TearDown.
  EXPECT_TRUE(OpenWindow<TFrmChangePass>());
  emit Find<TUiImageButton>(*page, "btnSafeCard")->Clicked();
  QPointer<TFrmSafeCard> card = OpenWindow<TFrmSafeCard>();
  ASSERT_TRUE(card);
  card->close();
}

// The suggestion page for the signed-in account, at the address the page builds; a wrong digest
// sees no form, and a report sent through the form is kept for that account.
TEST_F(UserInfoPage, TheReportPageChecksThePasswordDigestAndKeepsWhatIsSent) {
  // The r parameter is the current time in milliseconds, so each request gets a different address.
  const QUrl url(ReportPageUrl(TReportKind::Suggest, BestHost(), ProgramUser().UserName,
                               ProgramUser().PassDigest, QDateTime::currentMSecsSinceEpoch()));
  const quint16 port = static_cast<quint16>(url.port());
  // Only the path and query are kept, to be sent as the request target to the loopback port taken
  // from the URL.
  const QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
  LoopbackReply page = LoopbackRequest(port, "GET", target);
  ASSERT_TRUE(page.received) << page.error.toStdString();
  EXPECT_EQ(page.status, 200);
  EXPECT_TRUE(page.body.contains("<title>建议</title>"));
  EXPECT_TRUE(page.body.contains("id=\"report\""));

  // Another 32-character hex digest replaces the real one: the page must answer 403 and show no
  // form.
  QByteArray wrong = target;
  wrong.replace(ProgramUser().PassDigest, "0123456789ABCDEF0123456789ABCDEF");
  page = LoopbackRequest(port, "GET", wrong);
  EXPECT_EQ(page.status, 403);
  EXPECT_FALSE(page.body.contains("id=\"report\""));

  // The timestamp makes the text unique to this run, since reports accumulate in the shared
  // sandbox.
  const QByteArray text = "希望增加批量改价 " + QByteArray::number(QDateTime::currentMSecsSinceEpoch());
  // The username is percent-encoded for the form body; the digest is sent as it is.
  const QByteArray form = "do=complaint&username=" + ProgramUser().UserName.toPercentEncoding() +
                          "&pass=" + ProgramUser().PassDigest + "&content=" + text.toPercentEncoding();
  // A post with credentials that do not match an account is refused.
  EXPECT_EQ(
      LoopbackRequest(port, "POST", "/html/report.jsp", "do=complaint&username=x&pass=y&content=z").status,
      403);
  page = LoopbackRequest(port, "POST", "/html/report.jsp", form);
  EXPECT_EQ(page.status, 200);
  EXPECT_TRUE(page.body.contains("id=\"done\""));
  // The admin port lists stored reports as lines of username, kind and text separated by tabs.
  const LoopbackReply reports =
      LoopbackRequest(SharedSandbox::Process().adminPort(), "GET", "/admin/reports");
  const QByteArray line = ProgramUser().UserName + "\tcomplaint\t" + text;
  EXPECT_TRUE(reports.body.contains(line)) << reports.body.constData();
}

}  // namespace
}  // namespace lumora
