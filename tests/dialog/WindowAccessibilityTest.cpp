// The main window as a screen reader finds it, read in-process through QAccessible, which is
// what the desktop's accessibility bridge reads: the role and name of every control, idle and
// while a run of a stand-in simulator goes on; the radio buttons reached through their
// published action; the right-click system menu and the About box it leads to.
#include "../runwindow/WindowRunFixture.h"
#include "FakeDialogServices.h"

#include "app/AboutDlg.h"
#include "dialog/ZemloDlg.h"
#include "platform/AnimationControl.h"
#include "res/ControlIds.h"
#include "res/Templates.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {
using namespace ids;

QAccessibleInterface* Accessible(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}

std::string Name(QObject* object) {
    return Accessible(object)->text(QAccessible::Name).toStdString();
}

// What a control publishes. A field is named after the label beside or above it and related
// to it. A combo box is published by Qt under its text on this desktop, its label reaching a
// screen reader through the relation; its typing field has the label's name.
struct Published {
    QAccessible::Role role;
    std::string name;
    std::optional<std::string> labelledBy = std::nullopt; // the caption of the field's label
};

const std::map<int, Published>& MainWindowControls() {
    using R = QAccessible::Role;
    static const std::map<int, Published> controls{
        {IDOK, {R::Button, "Start"}},
        {IDCANCEL, {R::Button, "Stop"}},
        {IDC_EXIT, {R::Button, "Exit"}},
        {IDC_ANIMATE, {R::Animation, "Simulation idle"}},
        {IDC_BROWSE, {R::Button, "Browse..."}},
        {IDC_OPEN_REGS_FILE, {R::Button, "Open_Regs_File"}},
        {IDC_BENCHMARK, {R::EditableText, "Benchmark", "Benchmark:"}},
        {IDC_MAX_INSTRUCTIONS,
         {R::EditableText, "Maximum Number of Instructions", "Maximum Number of Instructions:"}},
        {IDC_LOCALITY_HISTORY, {R::ComboBox, "History", "History:"}},
        {IDC_LVPT_SIZE, {R::ComboBox, "Size of LVPT", "Size of LVPT:"}},
        {IDC_PREDICTION_HISTORY, {R::ComboBox, "History", "History:"}},
        {IDC_PATTERN_SIZE, {R::ComboBox, "Pattern Size", "Pattern Size:"}},
        {IDC_GROUP_JOB, {R::Grouping, "Job"}},
        {IDC_GROUP_LOCALITY, {R::Grouping, "Value Locality"}},
        {IDC_GROUP_ADDRESS, {R::Grouping, "Address Type"}},
        {IDC_GROUP_PREDICTION, {R::Grouping, "Value Prediction"}},
        {IDC_GROUP_PREDICTION_HISTORY, {R::Grouping, "Value Prediction with History"}},
        {IDC_LOCALITY_RADIO, {R::RadioButton, "Value Locality"}},
        {IDC_PREDICTION_RADIO, {R::RadioButton, "Value Prediction"}},
        {IDC_INSTRUCTION_ADDRESS, {R::RadioButton, "Use Instruction Address"}},
        {IDC_DATA_ADDRESS, {R::RadioButton, "Use Data Address"}},
        {IDC_DIRECT_MAPPED, {R::RadioButton, "Direct Mapped LVPT"}},
        {IDC_ASSOCIATIVE, {R::RadioButton, "Associative LVPT"}},
        {IDC_LOCALITY_ON_REGISTERS, {R::RadioButton, "Locality on Registers"}},
        {IDC_LOCALITY_ON_INSTRUCTIONS, {R::RadioButton, "Locality on Instructions"}},
        {IDC_HYBRID_PREDICTION, {R::RadioButton, "Hybrid Prediction"}},
        {IDC_LOCALITY_USE_HISTORY, {R::CheckBox, "Use History of Values"}},
        {IDC_PREDICTION_USE_HISTORY, {R::CheckBox, "Use History of Values"}},
        {IDC_RESULT_INSTRUCTIONS,
         {R::EditableText, "Number of Instructions Executed", "Number of Instructions Executed:"}},
        {IDC_RESULT_LOADS,
         {R::EditableText, "Number of Loads Executed", "Number of Loads Executed:"}},
        {IDC_RESULT_ALUS, {R::EditableText, "Number of ALUs Executed", "Number of ALUs Executed:"}},
        {IDC_RESULT_ALU_LOCALITY,
         {R::EditableText, "Previeusly Seen ALU Values", "Previeusly Seen ALU Values:"}},
        {IDC_RESULT_LOAD_LOCALITY,
         {R::EditableText, "Previeusly Seen Load Values", "Previeusly Seen Load Values:"}},
        {IDC_RESULT_PREDICTED,
         {R::EditableText, "Correctly Predicted Load Values", "Correctly Predicted Load Values:"}},
        {IDC_RESULT_CLASSIFIED_PRED,
         {R::EditableText, "Loads Classified as Predictable", "Loads Classified as Predictable:"}},
        {IDC_RESULT_CORRECT_UNPRED,
         {R::EditableText, "Correctly Classified Unpredictable Loads",
          "Correctly Classified Unpredictable Loads:"}},
        {IDC_RESULT_CLASSIFIED_UNPRED,
         {R::EditableText, "Loads Classified as Unpredictable",
          "Loads Classified as Unpredictable:"}},
    };
    return controls;
}

// What the control of a row of the main template publishes: the table's entry, or for a label
// or a frame the table leaves out, its caption.
Published Expected(const ControlTemplate& row) {
    const auto found = MainWindowControls().find(row.id);
    if (found != MainWindowControls().end()) {
        return found->second;
    }
    if (row.kind == ControlKind::Label) {
        return {QAccessible::StaticText, std::string(row.caption)};
    }
    if (row.kind == ControlKind::GroupBox) {
        return {QAccessible::Grouping, std::string(row.caption)};
    }
    ADD_FAILURE() << "no expectation for the control " << row.id << " " << row.caption;
    return {QAccessible::NoRole, ""};
}

// Every control of the window against the table; where is the state's name in messages.
void ExpectEveryControlPublished(const TemplateDialog& window, const std::string& where) {
    const auto& rows = MainDialogTemplate().controls;
    ASSERT_EQ(window.controls().size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(where + ": control " + std::to_string(rows[i].id) + " " +
                     std::string(rows[i].caption));
        QWidget* widget = window.controls()[i];
        const Published expected = Expected(rows[i]);
        QAccessibleInterface* iface = Accessible(widget);
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->role(), expected.role);
        // What assistive technology is told of the state is the control's own state.
        EXPECT_EQ(iface->state().disabled, !widget->isEnabled());
        EXPECT_EQ(iface->state().invisible, !widget->isVisible());
        if (expected.role != QAccessible::ComboBox) {
            EXPECT_EQ(iface->text(QAccessible::Name).toStdString(), expected.name);
        } else {
            auto* combo = static_cast<QComboBox*>(widget);
            EXPECT_EQ(combo->accessibleName().toStdString(), expected.name);
            EXPECT_EQ(Name(combo->lineEdit()), expected.name);
        }
        if (expected.labelledBy) {
            const auto labels = iface->relations(QAccessible::Label);
            ASSERT_EQ(labels.size(), 1);
            EXPECT_EQ(labels.front().first->role(), QAccessible::StaticText);
            EXPECT_EQ(labels.front().first->text(QAccessible::Name).toStdString(),
                      *expected.labelledBy);
        }
    }
}

// The check mark as published.
bool Checked(QWidget* widget) {
    return Accessible(widget)->state().checked;
}

// ---- The idle window, its menu and its About box ----------------------------------------

class InspectingServices : public FakeDialogServices {
public:
    // Called with each modal dialog before it is recorded, while it still exists.
    std::function<void(QDialog&)> whileModal;

    int RunModal(QDialog& dialog) override {
        if (whileModal) {
            whileModal(dialog);
        }
        return FakeDialogServices::RunModal(dialog);
    }
};

class WindowAccessibilityTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.SetProcessExit([this](int status) { exitStatuses.push_back(status); });
        window.InitDialog();
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    void TearDown() override { window.systemMenu()->hide(); }

    void OpenSystemMenuWithTheMouse() {
        const QPoint background = window.control(IDC_BROWSE)->geometry().topLeft() - QPoint(0, 20);
        ASSERT_EQ(window.childAt(background), nullptr);
        QContextMenuEvent event(QContextMenuEvent::Mouse, background,
                                window.mapToGlobal(background));
        QApplication::sendEvent(&window, &event);
        ASSERT_TRUE(window.systemMenu()->isVisible());
    }

    InspectingServices services;
    CZemloDlg window{services};
    std::vector<int> exitStatuses;
};

TEST_F(WindowAccessibilityTest, EveryControlHasItsRoleAndNameInBothModes) {
    ExpectEveryControlPublished(window, "idle, value prediction");
    QTest::mouseClick(window.control(IDC_LOCALITY_RADIO), Qt::LeftButton, Qt::NoModifier,
                      QPoint(5, 5));
    ASSERT_EQ(window.GetCheck(IDC_LOCALITY_RADIO), 1);
    ExpectEveryControlPublished(window, "idle, value locality");
}

TEST_F(WindowAccessibilityTest, PictureButtonsHaveTheirNamesAsTooltips) {
    for (const auto& [id, name] :
         std::map<int, QString>{{IDOK, "Start"}, {IDCANCEL, "Stop"}, {IDC_EXIT, "Exit"}}) {
        EXPECT_EQ(window.control(id)->toolTip(), name) << id;
        EXPECT_EQ(Accessible(window.control(id))->text(QAccessible::Description), name) << id;
    }
    // The faces still go by the captions.
    EXPECT_EQ(window.ControlText(IDOK), "OK");
    EXPECT_EQ(window.ControlText(IDC_EXIT), "EXIT");
}

TEST_F(WindowAccessibilityTest, AResultFieldReadsItsNumberUnderItsLabelsName) {
    window.SetControlText(IDC_RESULT_LOADS, "250");
    QAccessibleInterface* field = Accessible(window.control(IDC_RESULT_LOADS));
    EXPECT_EQ(field->text(QAccessible::Name), "Number of Loads Executed");
    EXPECT_EQ(field->text(QAccessible::Value), "250");
    EXPECT_TRUE(field->state().readOnly);
    EXPECT_FALSE(Accessible(window.control(IDC_MAX_INSTRUCTIONS))->state().readOnly);
}

TEST_F(WindowAccessibilityTest, RadioButtonsActivatedByAScreenReaderRunTheirHandlers) {
    QWidget* locality = window.control(IDC_LOCALITY_RADIO);
    QWidget* prediction = window.control(IDC_PREDICTION_RADIO);
    ASSERT_TRUE(Checked(prediction));
    ASSERT_FALSE(Checked(locality));
    EXPECT_TRUE(Accessible(window.control(IDC_GROUP_LOCALITY))->state().disabled);

    Accessible(locality)->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(Checked(locality));
    EXPECT_FALSE(Checked(prediction)); // the handler cleared its partner
    EXPECT_FALSE(Accessible(window.control(IDC_GROUP_LOCALITY))->state().disabled);
    EXPECT_TRUE(Accessible(window.control(IDC_GROUP_PREDICTION))->state().disabled);

    // Activated again it stays checked: it never unchecks itself.
    Accessible(locality)->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(Checked(locality));
    EXPECT_FALSE(Checked(prediction));
}

struct MenuItemExpected {
    QAccessible::Role role;
    const char* name;
};

void ExpectSystemMenuPublished(QMenu* menu) {
    QAccessibleInterface* iface = Accessible(menu);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::PopupMenu);
    EXPECT_EQ(iface->text(QAccessible::Name), "System");
    EXPECT_FALSE(iface->state().invisible);
    const std::vector<MenuItemExpected> items{{QAccessible::MenuItem, "Minimize"},
                                              {QAccessible::MenuItem, "Close"},
                                              {QAccessible::Separator, ""},
                                              {QAccessible::MenuItem, "About Zemlo..."}};
    ASSERT_EQ(iface->childCount(), int(items.size()));
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface* item = iface->child(i);
        EXPECT_EQ(item->role(), items[size_t(i)].role) << i;
        EXPECT_EQ(item->text(QAccessible::Name).toStdString(), items[size_t(i)].name) << i;
        EXPECT_EQ(item->parent()->object(), menu) << i;
    }
}

TEST_F(WindowAccessibilityTest, TheRightClickMenuIsAPopupMenuWithItsItems) {
    OpenSystemMenuWithTheMouse();
    ExpectSystemMenuPublished(window.systemMenu());
}

TEST_F(WindowAccessibilityTest, AltSpaceOpensTheMenuWithItsFirstItemFocused) {
    QTest::keyClick(&window, Qt::Key_Space, Qt::AltModifier);
    ASSERT_TRUE(window.systemMenu()->isVisible());
    ExpectSystemMenuPublished(window.systemMenu());
    QAccessibleInterface* first = Accessible(window.systemMenu())->child(0);
    EXPECT_TRUE(first->state().focused);
    EXPECT_FALSE(Accessible(window.systemMenu())->child(3)->state().focused);
    // The client area's corner, where a keyboard user's eyes are not led astray.
    EXPECT_EQ(window.systemMenu()->pos(), window.mapToGlobal(window.clientOrigin()));
}

// The About box's controls as published, in template order.
const std::vector<Published> kAboutBox{
    {QAccessible::Graphic, "Zemlo: value locality and load value prediction simulation"},
    {QAccessible::StaticText, "Zemlo ver. 1.0"},
    {QAccessible::StaticText, "Copyright (C) 2026 Zemlo"},
    {QAccessible::Graphic, "Zemlo icon"},
    {QAccessible::Button, "OK"},
};

void ExpectAboutBoxPublished(const TemplateDialog& about) {
    EXPECT_EQ(Accessible(const_cast<TemplateDialog*>(&about))->text(QAccessible::Name),
              "About Zemlo");
    ASSERT_EQ(about.controls().size(), kAboutBox.size());
    for (size_t i = 0; i < kAboutBox.size(); ++i) {
        QAccessibleInterface* iface = Accessible(about.controls()[i]);
        EXPECT_EQ(iface->role(), kAboutBox[i].role) << i;
        EXPECT_EQ(iface->text(QAccessible::Name).toStdString(), kAboutBox[i].name) << i;
    }
}

TEST_F(WindowAccessibilityTest, TheMenusAboutItemPressedByAScreenReaderShowsAReadableAboutBox) {
    OpenSystemMenuWithTheMouse();
    int inspected = 0;
    services.whileModal = [&](QDialog& dialog) {
        auto* about = qobject_cast<CAboutDlg*>(&dialog);
        ASSERT_NE(about, nullptr);
        ExpectAboutBoxPublished(*about);
        ++inspected;
    };
    QAccessibleInterface* item = Accessible(window.systemMenu())->child(3);
    ASSERT_NE(item->actionInterface(), nullptr);
    ASSERT_TRUE(
        item->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(inspected, 1);
    ASSERT_EQ(services.modalDialogs.size(), 1u);
    EXPECT_EQ(services.modalDialogs.front().typeName, "CAboutDlg");
}

TEST_F(WindowAccessibilityTest, TheMenusCloseItemPressedByAScreenReaderEndsTheProgram) {
    OpenSystemMenuWithTheMouse();
    Accessible(window.systemMenu())
        ->child(1)
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(exitStatuses, std::vector<int>{0});
}

// ---- The window during runs of a stand-in simulator ----------------------------------------

class RunningWindowAccessibilityTest : public testsupport::WindowRunTest {
protected:
    void SetUp() override {
        WindowRunTest::SetUp();
        ASSERT_TRUE(dialog_->animation()->isOpen()); // the clip the window shows
        dialog_->show();
        InstallSimulator("sim-zemlo.exe");
        WriteResults(testsupport::kAllStatistics);
        ChooseBenchmark("applu.ss");
    }

    QAccessibleInterface* Control(int id) { return Accessible(dialog_->control(id)); }
};

TEST_F(RunningWindowAccessibilityTest, WhileARunGoesOnTheAnimationSaysSoAndStartIsUnavailable) {
    ASSERT_EQ(Control(IDC_ANIMATE)->text(QAccessible::Name), "Simulation idle");
    EXPECT_FALSE(Control(IDC_ANIMATE)->state().animated);
    ::setenv("STANDIN_SLEEP_MS", "20000", 1);
    dialog_->OnOK();
    ASSERT_TRUE(IsRunning());

    EXPECT_EQ(Control(IDC_ANIMATE)->text(QAccessible::Name), "Simulation running");
    EXPECT_TRUE(Control(IDC_ANIMATE)->state().animated);
    EXPECT_TRUE(Control(IDOK)->state().disabled);
    EXPECT_FALSE(Control(IDCANCEL)->state().disabled);
    EXPECT_FALSE(Control(IDC_EXIT)->state().disabled);
    EXPECT_EQ(Control(IDCANCEL)->text(QAccessible::Name), "Stop");
    // Everything else keeps its role and name; the published states follow the controls'.
    {
        SCOPED_TRACE("running");
        const auto& rows = MainDialogTemplate().controls;
        for (size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].id == IDC_ANIMATE) {
                continue;
            }
            QWidget* widget = dialog_->controls()[i];
            const Published expected = Expected(rows[i]);
            EXPECT_EQ(Accessible(widget)->role(), expected.role) << rows[i].id;
            EXPECT_EQ(Accessible(widget)->state().disabled, !widget->isEnabled()) << rows[i].id;
            if (expected.role != QAccessible::ComboBox) {
                EXPECT_EQ(Name(widget), expected.name) << rows[i].id;
            }
        }
    }

    dialog_->OnCancel();
    ASSERT_TRUE(IsIdle());
    EXPECT_EQ(Control(IDC_ANIMATE)->text(QAccessible::Name), "Simulation idle");
    EXPECT_FALSE(Control(IDC_ANIMATE)->state().animated);
    EXPECT_FALSE(Control(IDOK)->state().disabled);
    EXPECT_TRUE(Control(IDCANCEL)->state().disabled);
}

TEST_F(RunningWindowAccessibilityTest, ARunThatEndsByItselfLeavesItsNumbersReadableByName) {
    dialog_->OnOK();
    ASSERT_TRUE(IsRunning());
    EXPECT_EQ(Control(IDC_ANIMATE)->text(QAccessible::Name), "Simulation running");
    ASSERT_TRUE(WaitForIdle());
    EXPECT_EQ(Control(IDC_ANIMATE)->text(QAccessible::Name), "Simulation idle");
    EXPECT_FALSE(Control(IDC_ANIMATE)->state().animated);

    struct Field {
        int id;
        const char* name;
        const char* value;
    };
    for (const Field& f :
         {Field{IDC_RESULT_INSTRUCTIONS, "Number of Instructions Executed", "1000"},
          Field{IDC_RESULT_LOADS, "Number of Loads Executed", "250"},
          Field{IDC_RESULT_PREDICTED, "Correctly Predicted Load Values", "40.0"}}) {
        EXPECT_EQ(Control(f.id)->text(QAccessible::Name), f.name) << f.id;
        EXPECT_EQ(Control(f.id)->text(QAccessible::Value).toStdString(), f.value) << f.id;
    }
}

} // namespace
