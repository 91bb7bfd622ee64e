#pragma once

// The tools page "电商工具": eight picture buttons on the page background, shown borderless
// inside the main window. "信誉查询" and "百度排名" open the product's web site in the
// default browser; the others have nothing behind them yet.

#include <QWidget>
#include <array>

namespace lumora {

class TUiImageButton;
class TUiPanel;
class TUiPicture;

class TFrmTools : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kButtonCount = 8;
  // The buttons' size: a tile picture over its caption.
  static constexpr QSize kButtonSize{120, 112};

  explicit TFrmTools(QWidget* parent = nullptr);

  TUiPanel* Panel() const { return panel_; }
  TUiImageButton* Button(int i) const { return buttons_[size_t(i)]; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void PlaceButtons();

  TUiPicture* background_;  // "FormBkgnd.png"
  TUiPanel* panel_;
  std::array<TUiImageButton*, kButtonCount> buttons_{};
};

}  // namespace lumora
