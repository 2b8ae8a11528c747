#include "platform/AccessibleControls.h"

#include "platform/AnimationControl.h"
#include "platform/ControlLabels.h"
#include "platform/GroupFrame.h"
#include "platform/SingleRadioButton.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace {

// Published as a radio button although it is not auto-exclusive. Activating it through
// assistive technology is a click, so that it only ever checks and the window's handler
// clears its partners, exactly as a mouse click does.
class AccessibleRadioButton : public QAccessibleWidget {
public:
    explicit AccessibleRadioButton(SingleRadioButton* radio)
        : QAccessibleWidget(radio, QAccessible::RadioButton) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            return WithoutMnemonics(radio()->text());
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = radio()->isChecked();
        s.pressed = radio()->isDown();
        return s;
    }

    QStringList actionNames() const override {
        QStringList names;
        if (widget()->isEnabled()) {
            names << toggleAction();
        }
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override {
        if (action == toggleAction() || action == pressAction()) {
            if (widget()->isEnabled()) {
                radio()->click();
            }
            return;
        }
        QAccessibleWidget::doAction(action);
    }

private:
    SingleRadioButton* radio() const { return static_cast<SingleRadioButton*>(widget()); }
};

// Published as a grouping named by its caption. The controls it frames are its siblings, not
// its children (a parent would disable them with it), so it has no children of its own.
class AccessibleGroupFrame : public QAccessibleWidget {
public:
    explicit AccessibleGroupFrame(GroupFrame* frame)
        : QAccessibleWidget(frame, QAccessible::Grouping) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            return WithoutMnemonics(static_cast<GroupFrame*>(widget())->title());
        }
        return QAccessibleWidget::text(t);
    }
};

// Published as an animation, animated while it plays. Its name (what it shows, which differs
// between playing and idle) is kept by the control itself, which also announces its changes.
class AccessibleAnimation : public QAccessibleWidget {
public:
    explicit AccessibleAnimation(AnimationControl* animation)
        : QAccessibleWidget(animation, QAccessible::Animation) {}

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.animated = static_cast<AnimationControl*>(widget())->isPlaying();
        return s;
    }
};

// Qt asks with the class names of the object's class and then of its bases, most derived
// first, so each of our classes is met by its own name before Qt's factory sees a base.
QAccessibleInterface* CreateInterface(const QString& className, QObject* object) {
    if (className == QLatin1String(SingleRadioButton::staticMetaObject.className())) {
        if (auto* radio = qobject_cast<SingleRadioButton*>(object)) {
            return new AccessibleRadioButton(radio);
        }
    } else if (className == QLatin1String(GroupFrame::staticMetaObject.className())) {
        if (auto* frame = qobject_cast<GroupFrame*>(object)) {
            return new AccessibleGroupFrame(frame);
        }
    } else if (className == QLatin1String(AnimationControl::staticMetaObject.className())) {
        if (auto* animation = qobject_cast<AnimationControl*>(object)) {
            return new AccessibleAnimation(animation);
        }
    }
    return nullptr;
}

} // namespace

void InstallAccessibleControls() {
    static const bool installed = [] {
        QAccessible::installFactory(&CreateInterface);
        return true;
    }();
    (void)installed;
}
