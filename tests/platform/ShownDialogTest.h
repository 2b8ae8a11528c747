// A fixture for the tests of a template dialog as a user meets it: made, shown and active.
#pragma once

#include <QTest>
#include <gtest/gtest.h>

template <class Dialog> class ShownDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        dialog.InitDialog();
        dialog.show();
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    }
    Dialog dialog;
};
