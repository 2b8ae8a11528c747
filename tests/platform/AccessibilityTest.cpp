// What the layer publishes to assistive technology: the label that names a field, found from
// the layout; the roles Qt cannot tell from our controls' base classes; the names and
// tooltips the template gives. Read through QAccessible, as the desktop's bridge reads them.
#include "NamedCase.h"
#include "ShownDialogTest.h"

#include "platform/AnimationControl.h"
#include "platform/ControlLabels.h"
#include "platform/TemplateDialog.h"
#include "tools/clip/AviWriter.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

namespace {
using testcases::PrintTo;
using K = ControlKind;
using namespace flags;

// ---- Which label names a field -------------------------------------------------------------

struct PairingCase {
    const char* name;
    std::vector<ControlTemplate> rows; // the field is row 0
    int expectedLabelRow;              // -1: none
};

class LabelPairingTest : public ::testing::TestWithParam<PairingCase> {};

TEST_P(LabelPairingTest, TheLabelBesideOrJustAboveTheFieldNamesIt) {
    EXPECT_EQ(LabelRowFor(GetParam().rows, 0), GetParam().expectedLabelRow);
}

const ControlTemplate kField{K::Edit, "", 1, 100, 50, 60, 12, Border};
const ControlTemplate kCombo{K::ComboBox, "", 1, 100, 50, 60, 60, 0}; // dropped-down height

ControlTemplate Label(int x, int y, int width, int height) {
    return {K::Label, "Label:", -1, x, y, width, height, Group};
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, LabelPairingTest,
    ::testing::Values(
        PairingCase{"BesideOnItsLine", {kField, Label(20, 52, 70, 8)}, 1},
        PairingCase{"BesideTouchingIt", {kField, Label(40, 52, 60, 8)}, 1},
        PairingCase{"BesideButFarToTheLeft", {kField, Label(0, 52, 70, 8)}, -1},
        PairingCase{"BesideButOverlappingIt", {kField, Label(40, 52, 70, 8)}, -1},
        PairingCase{"ToTheRightIsNotItsLabel", {kField, Label(165, 52, 40, 8)}, -1},
        PairingCase{"LeftButOnTheLineBelow", {kField, Label(20, 63, 70, 8)}, -1},
        PairingCase{"JustAbove", {kField, Label(100, 40, 90, 10)}, 1},
        PairingCase{"AboveAndShiftedButOverlappingColumns", {kField, Label(60, 42, 45, 8)}, 1},
        PairingCase{"AboveButMoreThanHalfALineAway", {kField, Label(100, 36, 90, 8)}, -1},
        PairingCase{"AboveButInOtherColumns", {kField, Label(20, 42, 70, 8)}, -1},
        PairingCase{"BelowIsNotItsLabel", {kField, Label(100, 63, 90, 8)}, -1},
        PairingCase{"TheNearestOfTwoWins",
                    {kField, Label(20, 52, 70, 8), Label(100, 40, 90, 8)},
                    2}, // beside 10 units away, above 2 units away
        PairingCase{
            "OnlyLabelsName", {kField, {K::CheckBox, "Box", 2, 20, 52, 70, 8, TabStop}}, -1},
        PairingCase{"ComboBesideItsClosedField", {kCombo, Label(20, 53, 70, 8)}, 1},
        // Beside the dropped-down list, not beside the field: the next line's label.
        PairingCase{"ComboNotBesideItsDroppedList", {kCombo, Label(20, 70, 70, 8)}, -1},
        PairingCase{"NoOtherRows", {kField}, -1}));

TEST(LabelPairing, AFieldIndexOutsideTheRowsHasNoLabel) {
    EXPECT_EQ(LabelRowFor({Label(20, 52, 70, 8)}, 1), -1);
}

struct LabelNameCase {
    const char* name;
    const char* caption;
    const char* expected;
};

class NameFromLabelTest : public ::testing::TestWithParam<LabelNameCase> {};

TEST_P(NameFromLabelTest, IsTheCaptionAsReadWithoutItsClosingColon) {
    EXPECT_EQ(NameFromLabel(QString::fromUtf8(GetParam().caption)).toStdString(),
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Captions, NameFromLabelTest,
    ::testing::Values(LabelNameCase{"Colon", "Benchmark:", "Benchmark"},
                      LabelNameCase{"NoColon", "Results", "Results"},
                      LabelNameCase{"Mnemonic", "&History:", "History"},
                      LabelNameCase{"LiteralAmpersand", "Size && Shape:", "Size & Shape"},
                      LabelNameCase{"MarkAtTheEnd", "Trailing&", "Trailing"},
                      LabelNameCase{"SpacesAroundTheColon", "  Pattern Size : ", "Pattern Size"},
                      LabelNameCase{"ColonInside", "Ratio: loads: ", "Ratio: loads"},
                      LabelNameCase{"OnlyAColon", ":", ""},
                      LabelNameCase{"NotAscii", "Größe:", "Größe"}));

// ---- A dialog's controls as published ------------------------------------------------------

const DialogTemplate& NamedTemplate() {
    static const DialogTemplate dialog{
        9,
        "Names",
        220,
        130,
        "MS Sans Serif",
        8,
        {
            // clang-format off
            {K::PictureButton, "OK", 1, 5, 2, 23, 19, TabStop,
             {.name = "Start", .toolTip = "Start the job"}},
            {K::Animation, "Animate1", 20, 180, 0, 29, 19, Border,
             {.name = "Idle", .activeName = "Busy"}},
            {K::GroupBox, "&Frame", 21, 5, 25, 90, 40, 0},
            {K::RadioButton, "&One", 22, 10, 35, 50, 10, Group},
            {K::RadioButton, "Two", 23, 10, 48, 50, 10, Disabled | Group},
            {K::Edit, "", 24, 60, 70, 60, 12, Border | TabStop},
            {K::Label, "&Name:", 25, 5, 72, 50, 8, Group},
            {K::Label, "Size of it:", 26, 110, 20, 60, 8, Group},
            {K::ComboBox, "", 27, 110, 30, 60, 50, TabStop},
            {K::Edit, "", 28, 60, 95, 60, 12, ReadOnly | TabStop},
            {K::Edit, "", 29, 130, 95, 60, 12, ReadOnly | TabStop, {.name = "Given"}},
            {K::Label, "Beside:", 30, 100, 97, 28, 8, Group},
            {K::CheckBox, "Check &me", 31, 130, 110, 60, 10, TabStop},
            // clang-format on
        }};
    return dialog;
}

class CommandRecordingDialog : public TemplateDialog {
public:
    CommandRecordingDialog() : TemplateDialog(NamedTemplate()) {}
    std::vector<int> commands;

protected:
    void OnCommand(int id) override { commands.push_back(id); }
};

QAccessibleInterface* Accessible(QObject* object) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
    EXPECT_NE(iface, nullptr);
    return iface;
}

std::string Name(QObject* object) {
    return Accessible(object)->text(QAccessible::Name).toStdString();
}

// The objects related to this one by the relation (Label: they label it; Labelled: it labels
// them).
std::vector<QObject*> Related(QObject* object, QAccessible::Relation relation) {
    std::vector<QObject*> related;
    for (const auto& [other, how] : Accessible(object)->relations(relation)) {
        related.push_back(other->object());
    }
    return related;
}

// Runs the event loop until the condition holds or the deadline passes.
template <typename Condition> bool WaitFor(Condition condition, int milliseconds = 3000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < milliseconds) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return condition();
}

class PublishedControlsTest : public ShownDialogTest<CommandRecordingDialog> {};

struct PublishedCase {
    int id;
    QAccessible::Role role;
    const char* name;
};

TEST_F(PublishedControlsTest, EachControlHasItsRoleAndName) {
    const std::vector<PublishedCase> expected{
        {1, QAccessible::Button, "Start"},    // not its caption, which names its faces
        {20, QAccessible::Animation, "Idle"}, // not its caption "Animate1"
        {21, QAccessible::Grouping, "Frame"},
        {22, QAccessible::RadioButton, "One"},
        {23, QAccessible::RadioButton, "Two"},
        {24, QAccessible::EditableText, "Name"}, // the label beside it
        {25, QAccessible::StaticText, "Name:"},  // read as shown, the mark underlines
        {26, QAccessible::StaticText, "Size of it:"},
        {28, QAccessible::EditableText, ""},      // no label stands by it
        {29, QAccessible::EditableText, "Given"}, // the template's name wins over a label
        {30, QAccessible::StaticText, "Beside:"},
        {31, QAccessible::CheckBox, "Check me"},
    };
    for (const PublishedCase& c : expected) {
        QAccessibleInterface* iface = Accessible(dialog.control(c.id));
        ASSERT_NE(iface, nullptr) << c.id;
        EXPECT_EQ(iface->role(), c.role) << c.id;
        EXPECT_EQ(iface->text(QAccessible::Name).toStdString(), c.name) << c.id;
    }
    // A combo box is published by Qt under its text on this desktop; its field carries the
    // label's name and the pair is related (below).
    EXPECT_EQ(Accessible(dialog.control(27))->role(), QAccessible::ComboBox);
}

TEST_F(PublishedControlsTest, TheTemplatesTooltipIsShownAndDescribesTheControl) {
    EXPECT_EQ(dialog.control(1)->toolTip(), "Start the job");
    EXPECT_EQ(Accessible(dialog.control(1))->text(QAccessible::Description), "Start the job");
    for (int id : {20, 21, 22, 24, 27, 29, 31}) {
        EXPECT_EQ(dialog.control(id)->toolTip(), "") << id;
    }
}

TEST_F(PublishedControlsTest, AFieldAndItsLabelAreRelatedBothWays) {
    struct Pair {
        int field, label;
    };
    for (const Pair& p : {Pair{24, 25}, Pair{27, 26}}) {
        EXPECT_EQ(Related(dialog.control(p.field), QAccessible::Label),
                  std::vector<QObject*>{dialog.control(p.label)})
            << p.field;
        EXPECT_EQ(Related(dialog.control(p.label), QAccessible::Labelled),
                  std::vector<QObject*>{dialog.control(p.field)})
            << p.label;
    }
    EXPECT_TRUE(Related(dialog.control(28), QAccessible::Label).empty());
    // Named by the template, the field is not claimed by the label beside it.
    EXPECT_TRUE(Related(dialog.control(30), QAccessible::Labelled).empty());
}

TEST_F(PublishedControlsTest, AComboBoxsTypingFieldHasItsLabelsName) {
    auto* combo = static_cast<QComboBox*>(dialog.control(27));
    dialog.AddComboString(27, "512");
    dialog.SelectString(27, -1, "5");
    EXPECT_EQ(combo->accessibleName(), "Size of it");
    EXPECT_EQ(Name(combo->lineEdit()), "Size of it");
    EXPECT_EQ(Accessible(combo)->text(QAccessible::Value), "512");
}

TEST_F(PublishedControlsTest, ANewCaptionRenamesWhatItNames) {
    dialog.SetControlText(25, "Nick&name:");
    EXPECT_EQ(Name(dialog.control(24)), "Nickname");
    dialog.SetControlText(21, "Other");
    EXPECT_EQ(Name(dialog.control(21)), "Other");
    dialog.SetControlText(22, "Three");
    EXPECT_EQ(Name(dialog.control(22)), "Three");
}

TEST_F(PublishedControlsTest, ARadioButtonActivatedByAssistiveTechnologyOnlyEverChecks) {
    QAccessibleInterface* one = Accessible(dialog.control(22));
    QAccessibleActionInterface* actions = one->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_TRUE(one->state().checkable);
    EXPECT_FALSE(one->state().checked);
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));

    actions->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(dialog.GetCheck(22), 1);
    EXPECT_TRUE(one->state().checked);
    EXPECT_EQ(dialog.commands, std::vector<int>{22}); // the window's handler is told

    // Again: still checked, and the handler is told again, as for a second click.
    actions->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(dialog.GetCheck(22), 1);
    EXPECT_EQ(dialog.commands, (std::vector<int>{22, 22}));

    // A mouse click agrees with what is published.
    dialog.SetCheck(22, false);
    QTest::mouseClick(dialog.control(22), Qt::LeftButton);
    EXPECT_TRUE(one->state().checked);
}

TEST_F(PublishedControlsTest, ADisabledRadioButtonOffersNothingAndDoesNothing) {
    QAccessibleInterface* two = Accessible(dialog.control(23));
    EXPECT_TRUE(two->state().disabled);
    EXPECT_FALSE(
        two->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    two->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(dialog.GetCheck(23), 0);
    EXPECT_TRUE(dialog.commands.empty());
}

class AnimationNameTest : public PublishedControlsTest {
protected:
    void SetUp() override {
        PublishedControlsTest::SetUp();
        dir_ = testing::TempDir() + "a11y-anim-" + std::to_string(::getpid());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string WriteClip(int frames) {
        std::vector<avi::IndexedFrame> list;
        for (int k = 0; k < frames; ++k) {
            list.push_back({4, 3, std::vector<uint8_t>(12, uint8_t(k + 1))});
        }
        const avi::Bytes bytes = avi::EncodeAvi(list, avi::Palette{}, 20000, avi::Encoding::Rle8);
        const std::string path = dir_ + "/clip.avi";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }

    AnimationControl* animation() { return static_cast<AnimationControl*>(dialog.control(20)); }
    bool Animated() { return Accessible(animation())->state().animated; }

    std::string dir_;
};

TEST_F(AnimationNameTest, IsNamedForWhatItShowsPlayingOrNot) {
    ASSERT_TRUE(animation()->Open(WriteClip(4)));
    EXPECT_EQ(Name(animation()), "Idle");
    EXPECT_FALSE(Animated());

    animation()->Play(0, 3, -1);
    EXPECT_EQ(Name(animation()), "Busy");
    EXPECT_TRUE(Animated());

    animation()->Seek(0);
    EXPECT_EQ(Name(animation()), "Idle");
    EXPECT_FALSE(Animated());

    // A play that ends by itself is idle again on its last frame.
    animation()->Play(0, 3, 1);
    EXPECT_EQ(Name(animation()), "Busy");
    ASSERT_TRUE(WaitFor([this] { return !animation()->isPlaying(); }));
    EXPECT_EQ(Name(animation()), "Idle");
    EXPECT_FALSE(Animated());

    // Reopening while playing stops it.
    animation()->Play(0, 3, -1);
    ASSERT_TRUE(animation()->Open(WriteClip(2)));
    EXPECT_EQ(Name(animation()), "Idle");
}

TEST_F(AnimationNameTest, WithoutAClipItNeverPlaysAndStaysIdle) {
    ASSERT_FALSE(animation()->Open(dir_ + "/missing.avi"));
    animation()->Play(0, 3, -1);
    EXPECT_EQ(Name(animation()), "Idle");
    EXPECT_FALSE(Animated());
}

} // namespace
