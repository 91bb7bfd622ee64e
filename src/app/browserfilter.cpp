/*
 * Swallows right clicks, context-menu requests and Ctrl key presses other than Ctrl+C, X and V
 * when their target is, or sits under, an object inheriting one of the configured class names.
 * eventFilter runs the cheap, target-free test Blocks first and walks the parent chain in
 * InsideBrowser only for events it would block.
 */
#include "app/browserfilter.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace lumora {

TBrowserInputFilter::TBrowserInputFilter(QStringList browserClasses, QObject* parent) : QObject(parent) {
  // The names are stored once as Latin-1 bytes because QObject::inherits takes a char pointer, so
  // no event pays for a conversion.
  for (const QString& name : browserClasses) classes_.append(name.toLatin1());
}

bool TBrowserInputFilter::Blocks(const QEvent* event) {
  switch (event->type()) {
    case QEvent::ContextMenu:
      return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
      return static_cast<const QMouseEvent*>(event)->button() == Qt::RightButton;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      const auto* key = static_cast<const QKeyEvent*>(event);
      if (!(key->modifiers() & Qt::ControlModifier)) return false;
      const int k = key->key();
      return k != Qt::Key_C && k != Qt::Key_X && k != Qt::Key_V;
    }
    default:
      return false;
  }
}

bool TBrowserInputFilter::InsideBrowser(const QObject* target) const {
  for (const QObject* o = target; o; o = o->parent()) {
    for (const QByteArray& name : classes_) {
      if (o->inherits(name.constData())) return true;
    }
  }
  return false;
}

bool TBrowserInputFilter::eventFilter(QObject* watched, QEvent* event) {
  // Cheap test first: most events are of no interest and need no walk up the parents.
  if (!watched || !Blocks(event)) return false;
  return InsideBrowser(watched);
}

}  // namespace lumora
