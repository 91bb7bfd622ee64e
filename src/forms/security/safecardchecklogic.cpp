/*
 * Runs the three-cell security-card check at sign-in. The cells are drawn once when the object is
 * built, Post takes the numbers typed for them, and a worker asks the platform whether they match.
 * The result handler re-enables posting and counts only answered, well-formed wrong answers. At
 * kMaxFailures it ends the program; otherwise it asks the form to clear the boxes and focus the
 * first one.
 */
#include "forms/security/safecardchecklogic.h"

#include <exception>
#include <memory>

#include "app/application.h"
#include "app/msgbox.h"
#include "common/base/files.h"
#include "common/base/report.h"
#include "common/security/safecard.h"

namespace lumora {

TSafeCardCheckLogic::TSafeCardCheckLogic(QByteArray userName, QByteArray passDigest, QObject* parent)
    : QObject(parent),
      userName_(std::move(userName)),
      passDigest_(std::move(passDigest)),
      cells_(DrawCardCells()) {
  RunWorker = [this](std::function<void()> work, std::function<void()> result) {
    TMyApplication::RunWorker(this, std::move(work), std::move(result));
  };
}

// The stored digest is wiped when the check goes away; each call carries its own copy, which that
// call wipes.
TSafeCardCheckLogic::~TSafeCardCheckLogic() { WipeText(passDigest_); }

void TSafeCardCheckLogic::Post(const QStringList& numbers) {
  // Posting is ignored while a check is in flight.
  if (!postEnabled_) return;
  QStringList typed;
  for (int i = 0; i < 3; ++i) {
    const QString number = numbers.value(i).trimmed();
    // Each box must hold exactly two characters. numbers.value gives an empty string for a missing
    // box, so a list shorter than three is refused at that box.
    if (number.size() != 2) {
      WarningBox(QStringLiteral("请先输入坐标 ") + cells_[i] + QStringLiteral(" 对应的数字！"));
      emit FocusRequested(i);
      return;
    }
    typed.append(number);
  }
  postEnabled_ = false;
  emit Changed();
  struct TCall {
    QByteArray userName, passDigest;
    QStringList cells, numbers;
    bool ok = false;
    bool answered = true;
    QString message;
    ~TCall() { WipeText(passDigest); }
  };
  auto call = std::make_shared<TCall>();
  call->userName = userName_;
  call->passDigest = passDigest_;
  call->cells = cells_;
  call->numbers = typed;
  const auto result = [this, call] {
    postEnabled_ = true;
    emit Changed();
    if (call->ok) {
      emit Passed();
      return;
    }
    // A request the platform found malformed (its text names an error and something not right)
    // or one that got no answer is not a wrong answer.
    const bool malformed =
        call->message.contains(QStringLiteral("错误")) && call->message.contains(QStringLiteral("不正确"));
    // Example: with two failures already counted, a third wrong answer makes failures_ 3. The
    // message gains the closing note and EndProgram is emitted instead of clearing the boxes.
    if (call->answered && !malformed) ++failures_;
    QString message = call->message;
    const bool end = failures_ >= kMaxFailures;
    if (end) message += QStringLiteral("\r\n\r\n已连续错误3次软件将自动关闭！");
    ErrorBox(message);
    if (end) {
      emit EndProgram();
      return;
    }
    emit ClearRequested();
    emit FocusRequested(0);
  };
  try {
    RunWorker(
        [call] {
          try {
            call->ok =
                CheckSafeCard(call->userName, call->passDigest, call->cells, call->numbers, call->message);
          } catch (const std::exception& e) {
            call->answered = false;
            call->message = ExceptionMessage(e);
          }
        },
        result);
  } catch (const std::exception& e) {
    // RunWorker itself failed. The result runs here at once with answered false, so posting is
    // re-enabled and no failure is counted.
    call->answered = false;
    call->message = ExceptionMessage(e);
    result();
  }
}

}  // namespace lumora
