#pragma once

#include <QMessageBox>
#include <QString>

namespace lumora {

// The program's four message boxes, modal for the whole application.
void InfoBox(const QString& text);     // "提示", OK
void ErrorBox(const QString& text);    // "错误", OK
void WarningBox(const QString& text);  // "警告", OK
// Yes and No; callers act on Yes only.
QMessageBox::StandardButton QuestionBox(const QString& text, const QString& caption = QStringLiteral("确认"));

// Lets tests answer the boxes. While answers are queued, each box takes the next one and
// returns it without being shown; the caption and text of the last box are kept either way.
class MessageBoxes {
 public:
  static void setNextAnswer(QMessageBox::StandardButton answer);
  static void clearAnswers();
  static int pendingAnswers();
  static QString lastCaption();
  static QString lastText();
  static int shownCount();  // boxes asked for since the start (answered or shown)
};

}  // namespace lumora
