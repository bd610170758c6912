/*
 * Sets the offscreen and software-rendering environment before QApplication is built, because Qt
 * reads it then, and runs the gtest tests under it.
 */
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    qputenv("QT_LOGGING_RULES", "qt.qpa.*=false");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setOrganizationName("QuelborTest");
    QApplication::setApplicationName("quelbor_dns_tests");
    return RUN_ALL_TESTS();
}
