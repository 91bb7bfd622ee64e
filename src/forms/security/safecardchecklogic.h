#pragma once

// The rules of the security-card question "验证密保卡" at a sign-in from a new address, without
// its widgets: three different cells drawn once, the numbers typed for them checked by the
// platform, and the third wrong answer ending the program.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

namespace lumora {

class TSafeCardCheckLogic : public QObject {
  Q_OBJECT
 public:
  static constexpr int kMaxFailures = 3;

  // The account being signed in: its name and password digest sign the check.
  TSafeCardCheckLogic(QByteArray userName, QByteArray passDigest, QObject* parent = nullptr);
  ~TSafeCardCheckLogic() override;

  // Runs work on a worker thread, then result on the main thread unless this is gone.
  std::function<void(std::function<void()> work, std::function<void()> result)> RunWorker;

  const QStringList& Cells() const { return cells_; }
  int Failures() const { return failures_; }
  bool PostEnabled() const { return postEnabled_; }

  // "验证" with the three boxes as typed.
  void Post(const QStringList& numbers);

 signals:
  void Changed();
  void FocusRequested(int box);
  void ClearRequested();
  // The numbers were right: the sign-in goes on.
  void Passed();
  // The third wrong answer: the program ends.
  void EndProgram();

 private:
  QByteArray userName_;
  QByteArray passDigest_;
  QStringList cells_;
  int failures_ = 0;
  bool postEnabled_ = true;
};

}  // namespace lumora
