// The listing form's window: the buttons drive the logic and the controls show its state.

#include "forms/supplier/frmissueitem.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace lumora {
namespace {

// Fixture that answers every outside step of the form with a fixed result, so each button press
// can be checked without a platform or shop call. Message boxes and listed costs are collected in
// its fields.
class FrmIssueItem : public testing::Test {
 protected:
  // A single category with one subtype is enough for the form's category lookup; the list lives in
  // the fixture because the categories step hands the form a pointer to it.
  FrmIssueItem() {
    auto category = std::make_unique<TLmrItemCategory>("1", QStringLiteral("服装"));
    category->SubTypes.append(TIdAndName("101", QStringLiteral("女装")));
    categories_.Add(std::move(category));
  }

  TIssueItemSteps Steps() {
    TIssueItemSteps steps;
    steps.isSupplier = [] { return true; };
    steps.readSellerNick = [](const QByteArray&) { return QStringLiteral("seller_a"); };
    steps.isBoundShop = [](const QString&) { return true; };
    steps.hasWebSession = [](const QString&) { return false; };
    steps.isSignedIn = [](const QString&) { return false; };
    steps.signIn = [](const QString&) { return false; };
    // The item echoes the requested id and carries a title with markup, so the label check below
    // can show it is displayed as plain text; price 100 is expected to show as "100.00元".
    steps.getItem = [](const QByteArray& id, TTOPItem& item, QString&) {
      item.num_iid = id;
      item.nick = QStringLiteral("seller_a");
      item.title = QStringLiteral("<b>羊毛围巾</b>");
      item.price = 100;
      return true;
    };
    steps.downloadPicture = [](const QByteArray&) { return QByteArray(); };
    steps.forbidCategories = [] { return QByteArrayList(); };
    steps.categories = [this]() -> const TLmrItemCategoryList* { return &categories_; };
    // Each cost that reaches the listing call is recorded; an empty record after a rejected price
    // shows the submit stopped before this step.
    steps.listProduct = [this](TLmrItem& product, const QStringList&, QString&) {
      sentCosts_.append(product.Cost);
      product.Id = "LMR200001";
      return true;
    };
    // Boxes are kept as text rather than shown, so the test reads exactly what the user would be
    // told.
    steps.box = [this](TIssueBox, const QString& text) { boxes_.append(text); };
    return steps;
  }

  TLmrItemCategoryList categories_;
  QStringList boxes_;
  QList<double> sentCosts_;
};

TEST_F(FrmIssueItem, TheButtonsWalkFromTheLinkToTheListingAndBack) {
  TFrmIssueItem form(Steps());
  form.show();
  EXPECT_TRUE(form.LinkPanel()->isVisible());
  EXPECT_FALSE(form.DetailsPanel()->isVisible());

  // The link has spaces around it and an extra query parameter, yet the test expects no box and
  // the details panel next.
  form.LinkEdit()->setPlainText(QStringLiteral("  https://item.taobao.com/item.htm?id=77&spm=1  "));
  form.IssueButton()->click();
  ASSERT_TRUE(boxes_.isEmpty()) << boxes_.join(u'|').toStdString();
  EXPECT_FALSE(form.LinkPanel()->isVisible());
  EXPECT_TRUE(form.DetailsPanel()->isVisible());
  EXPECT_EQ(form.TitleLabel()->text(), QStringLiteral("<b>羊毛围巾</b>"));
  EXPECT_EQ(form.TitleLabel()->textFormat(), Qt::PlainText);
  EXPECT_EQ(form.RetailPriceLabel()->text(), QStringLiteral("100.00元"));

  // Three decimals are refused: the box names the two-decimal limit, nothing is sent and the
  // submit button stays enabled for another try.
  form.PriceEdit()->setText(QStringLiteral("99.999"));
  form.SubmitButton()->click();
  EXPECT_EQ(boxes_, QStringList{QStringLiteral("请设置正确的进价（最多两位小数）")});
  EXPECT_TRUE(sentCosts_.isEmpty());
  EXPECT_TRUE(form.SubmitButton()->isEnabled());

  // A successful listing takes the form back to an empty link panel with the issue button enabled,
  // ready for the next item.
  form.PriceEdit()->setText(QStringLiteral("99.99"));
  form.SubmitButton()->click();
  EXPECT_EQ(sentCosts_, QList<double>{99.99});
  EXPECT_EQ(boxes_.last(), QStringLiteral("供货成功，商品正在审核中！"));
  EXPECT_TRUE(form.LinkPanel()->isVisible());
  EXPECT_TRUE(form.LinkEdit()->toPlainText().isEmpty());
  EXPECT_TRUE(form.IssueButton()->isEnabled());
}

}  // namespace
}  // namespace lumora
