#pragma once

// Helpers of the Qt Test programs that drive modal dialogs: message boxes are
// closed as they open, a step runs once a dialog is shown, controls are found
// by object name, tree nodes by a predicate.

#include "psi/psitree.h"

#include <QApplication>
#include <QMessageBox>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace psieditortest {

// The text of every box a BoxCloser closed and every message the recording
// sink took, in order, program-wide: a refusal its page showed itself is
// read from here.
inline QStringList &ClosedBoxTexts()
{
    static QStringList texts;
    return texts;
}

// Closes every information box that opens and keeps its text.
class BoxCloser : public QObject {
public:
    QStringList texts;
    BoxCloser()
    {
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible()) {
                    texts << box->text();
                    ClosedBoxTexts() << box->text();
                    box->accept();
                }
        });
        m_timer.start();
    }

private:
    QTimer m_timer;
};

// Runs `step` on the modal dialog of type Dialog once it is shown.
template <typename Dialog>
void OnModal(std::function<void(Dialog &)> step)
{
    auto *poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, step] {
        auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        poll->stop();
        poll->deleteLater();
        step(*dialog);
    });
    poll->start();
}

// The control of that object name; a missing control ends the program.
template <typename T>
T *Find(QWidget &w, const char *name)
{
    T *c = w.findChild<T *>(QLatin1String(name));
    if (!c)
        qFatal("no control %s", name);
    return c;
}

// The first node, depth first from `n`, that `match` accepts.
inline psi::PsiTreeNode *FindNode(psi::PsiTreeNode &n, const std::function<bool(const psi::PsiTreeNode &)> &match)
{
    if (match(n))
        return &n;
    for (auto &c : n.children)
        if (psi::PsiTreeNode *found = FindNode(*c, match))
            return found;
    return nullptr;
}

} // namespace psieditortest
