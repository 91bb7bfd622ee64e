#pragma once

// A panel that draws its own frame: an outer bevel, a border in the panel's colour and an
// inner bevel, then its colour (or nothing, to show the parent's background) and its caption.

#include <QColor>
#include <QString>
#include <QWidget>

namespace lumora {

enum class TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };

class TUiPanel : public QWidget {
  Q_OBJECT
 public:
  explicit TUiPanel(QWidget* parent = nullptr);

  QString Caption() const { return caption_; }
  void SetCaption(const QString& caption);
  // Horizontal and vertical alignment of the caption (default: centred both ways).
  Qt::Alignment Alignment() const { return alignment_; }
  void SetAlignment(Qt::Alignment alignment);

  TBevelCut BevelOuter() const { return bevelOuter_; }
  void SetBevelOuter(TBevelCut cut);
  TBevelCut BevelInner() const { return bevelInner_; }
  void SetBevelInner(TBevelCut cut);
  int BevelWidth() const { return bevelWidth_; }
  void SetBevelWidth(int width);
  int BorderWidth() const { return borderWidth_; }
  void SetBorderWidth(int width);

  // Invalid (the default) means the palette's window colour.
  QColor Color() const { return color_; }
  void SetColor(const QColor& color);
  bool ParentBackground() const { return parentBackground_; }
  void SetParentBackground(bool show);

  // The area inside bevels and border, where children and the caption go.
  QRect InnerRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor FillColor() const;

  QString caption_;
  Qt::Alignment alignment_ = Qt::AlignCenter;
  TBevelCut bevelOuter_ = TBevelCut::bvRaised;
  TBevelCut bevelInner_ = TBevelCut::bvNone;
  int bevelWidth_ = 1;
  int borderWidth_ = 0;
  QColor color_;
  bool parentBackground_ = false;
};

}  // namespace lumora
