/*
 * Builds the tools page from a fixed table, where each entry gives one picture button its object
 * name, caption, picture stem and whether it opens the web site. The buttons sit on a borderless
 * panel that fills the page. An event filter on the panel places them again through ToolsLayout
 * whenever the panel is resized. The page paints its skin background under everything.
 */
#include "forms/small/frmtools.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "common/settings/settings.h"
#include "forms/controls/skins.h"
#include "forms/controls/tilebutton.h"
#include "forms/controls/uiimagebutton.h"
#include "forms/controls/uipanel.h"
#include "forms/controls/uipicture.h"
#include "forms/small/toolslayout.h"
#include "system/shell.h"

namespace lumora {

namespace {

struct TTool {
  const char* name;
  const char16_t* caption;
  const char* pictures;  // stem of the window pictures
  // When true, the button opens the WebSiteURL setting in the default browser; otherwise it gets
  // no click handler here.
  bool opensWebSite;
};

// The table is sized by kButtonCount, so it and buttons_ must change together. An entry's index is
// also its button's place in the layout, row by row.
constexpr TTool kTools[TFrmTools::kButtonCount] = {
    {"btnCredit", u"信誉查询", "tools/credit", true},
    {"btnHiddenDemotion", u"隐形降权", "tools/demotion", false},
    {"btnBaiduRank", u"百度排名", "tools/rank", true},
    {"btnCategory", u"商品类目查询", "tools/category", false},
    {"btnPromotion", u"宝贝推广", "tools/promotion", false},
    {"btnHotItems", u"热卖宝贝分析", "tools/hot", false},
    {"btnShopData", u"店铺数据分析", "tools/data", false},
    {"btnShopDecoration", u"店铺装修", "tools/decoration", false},
};

}  // namespace

TFrmTools::TFrmTools(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("frmTools"));
  setWindowTitle(QStringLiteral("电商工具"));
  resize(806, 465);

  background_ = new TUiPicture(this);
  LoadSkinPicture(QStringLiteral("FormBkgnd.png"), *background_);
  // The picture may change after it was loaded, so the page repaints when it does.
  connect(background_, &TUiPicture::Changed, this, [this] { update(); });

  panel_ = new TUiPanel(this);
  panel_->setObjectName(QStringLiteral("pnlTools"));
  panel_->SetBevelOuter(TBevelCut::bvNone);
  panel_->SetParentBackground(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(panel_);

  for (int i = 0; i < kButtonCount; ++i) {
    const TTool& tool = kTools[i];
    TUiImageButton* button =
        NewTileButton(panel_, QString::fromLatin1(tool.name), QString::fromUtf16(tool.caption),
                      QString::fromLatin1(tool.pictures), kButtonSize, QColor(0x2b, 0x3a, 0x4a));
    if (tool.opensWebSite) {
      connect(button, &TUiImageButton::Clicked, this,
              [] { sys::OpenWebAddress(ProgramSettings().ReadString(TSetting::WebSiteURL)); });
    }
    buttons_[size_t(i)] = button;
  }
  // PlaceButtons runs once here for the panel's first size. Later placements come from the panel's
  // resize events through eventFilter.
  panel_->installEventFilter(this);
  PlaceButtons();
}

void TFrmTools::PlaceButtons() {
  const TToolsLayout layout = ToolsLayout(panel_->size(), kButtonSize);
  for (int i = 0; i < kButtonCount; ++i) buttons_[size_t(i)]->move(layout.ButtonPosition(i));
}

bool TFrmTools::eventFilter(QObject* watched, QEvent* event) {
  if (watched == panel_ && event->type() == QEvent::Resize) PlaceButtons();
  return QWidget::eventFilter(watched, event);
}

void TFrmTools::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  background_->Draw(painter, rect());
}

}  // namespace lumora
