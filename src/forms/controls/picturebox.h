#pragma once

// A picture on the main window (title strip, logo, avatar, notice and broadcast icons): the
// picture drawn over the whole control, animated pictures included, with an optional click.

#include <QWidget>
#include <functional>

namespace lumora {

class TUiPicture;

class TPictureBox : public QWidget {
  Q_OBJECT
 public:
  explicit TPictureBox(QWidget* parent = nullptr);

  TUiPicture& Picture() const { return *picture_; }
  // Takes the picture's size whenever the picture changes its size.
  void SetAutoSize(bool autoSize);

  // Called on a left click (mouse released over the control); the cursor becomes a hand.
  void SetOnClick(std::function<void()> onClick);
  // Called on a left double-click.
  void SetOnDoubleClick(std::function<void()> onDoubleClick);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void PictureChanged();

  TUiPicture* picture_;  // a child
  bool autoSize_ = false;
  std::function<void()> onClick_;
  std::function<void()> onDoubleClick_;
};

}  // namespace lumora
