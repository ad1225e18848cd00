// The rules of the message commands and the start-up forms' placement.
#include <gtest/gtest.h>

#include "dialogs/NotifyRules.h"

using namespace tarn;

TEST(MessageBoxRules, StyleIsIconPlusButtons) {
  struct Row {
    const char *icon, *buttons;
    unsigned style;
  } rows[] = {
      {"0", "1", kMbIconInformation | kMbOk},
      {"1", "4", kMbIconQuestion | kMbYesNo},
      {"2", "0", kMbIconWarning | kMbAbortRetryIgnore},
      {"3", "2", kMbIconError | kMbOkCancel},
      {"1", "3", kMbIconQuestion | kMbRetryCancel},
      {"0", "5", kMbIconInformation | kMbYesNoCancel},
      // Out of range: no icon, OK only; blanks around a code are allowed.
      {"4", "6", kMbOk},
      {"-1", "-1", kMbOk},
      {"x", "", kMbOk},
      {" 3 ", " 4", kMbIconError | kMbYesNo},
  };
  for (const Row& r : rows)
    EXPECT_EQ(MessageBoxCommandStyle(r.icon, r.buttons), r.style) << r.icon << "/" << r.buttons;
}

TEST(MessageBoxRules, AnswerWords) {
  const char* words[] = {"OK", "CANCEL", "ABORT", "RETRY", "IGNORE", "YES", "NO"};
  for (int id = 1; id <= 7; ++id) EXPECT_EQ(MessageBoxAnswerWord(id), words[id - 1]) << id;
  // No box shown, or answers the styles cannot give (IDCLOSE, IDHELP, IDTRYAGAIN, IDCONTINUE).
  for (int id : {0, -1, 8, 9, 10, 11}) EXPECT_EQ(MessageBoxAnswerWord(id), "ERROR") << id;
}

TEST(MessageBoxRules, OwnerRetryOnlyForARefusedBoxWithAnInvalidOwner) {
  EXPECT_TRUE(RetryWithoutOwner(0, 1400));
  EXPECT_TRUE(RetryWithoutOwner(0, 127));
  EXPECT_FALSE(RetryWithoutOwner(0, 5));
  // An answered box is never shown twice, whatever error was left behind.
  EXPECT_FALSE(RetryWithoutOwner(7, 1400));
  EXPECT_FALSE(RetryWithoutOwner(1, 127));
}

TEST(BalloonRules, TimeoutClampedAndNeverRaising) {
  struct Row {
    const char* text;
    int seconds;
  } rows[] = {{"5", 10},  {"10", 10}, {"20", 20},  {"30", 30},   {"60", 30},   {"-3", 10},         {" 15 ", 15},
              {"", 10},   {"abc", 10}, {"1.5", 10}, {"12x", 10},  {"+25", 25},  {"99999999999999999999999", 30},
              {"-99999999999999999999999", 10}, {"$UNSET$", 10}};
  for (const Row& r : rows) EXPECT_EQ(BalloonTimeoutSeconds(r.text), r.seconds) << "'" << r.text << "'";
}

TEST(BalloonRules, IconsAndNativeBalloons) {
  EXPECT_EQ(BalloonIconFlag(BalloonIconOf("0")), 1u);
  EXPECT_EQ(BalloonIconFlag(BalloonIconOf("1")), 2u);
  EXPECT_EQ(BalloonIconFlag(BalloonIconOf("2")), 3u);
  for (const char* other : {"3", "-1", "", "warning"}) EXPECT_EQ(BalloonIconOf(other), TBalloonIcon::None) << other;
  struct Row {
    unsigned major, minor;
    bool native;
  } rows[] = {{4, 0, false}, {4, 10, false}, {4, 89, false}, {4, 90, true}, {5, 0, true}, {6, 1, true}, {3, 95, false}};
  for (const Row& r : rows) EXPECT_EQ(SystemShowsBalloons(r.major, r.minor), r.native) << r.major << "." << r.minor;
}

TEST(TrayRules, OnlyExactTrueActs) {
  TTrayRequest all = TrayRequestOf("TRUE", "TRUE", "TRUE", "TRUE");
  EXPECT_TRUE(all.minimize && all.showIcon && all.restore && all.removeIcon);
  TTrayRequest none = TrayRequestOf("true", "True", "-1", " TRUE");
  EXPECT_FALSE(none.minimize || none.showIcon || none.restore || none.removeIcon);
  TTrayRequest second = TrayRequestOf("FALSE", "TRUE", "", "");
  EXPECT_FALSE(second.minimize);
  EXPECT_TRUE(second.showIcon);
  EXPECT_FALSE(second.restore || second.removeIcon);
}

TEST(TrayRules, TextsCutToTheRecordFields) {
  std::string longText(1000, 'x');
  EXPECT_EQ(FitField(longText, kTipField).size(), 127u);
  EXPECT_EQ(FitField(longText, kInfoField).size(), 255u);
  EXPECT_EQ(FitField(longText, kInfoTitleField).size(), 63u);
  EXPECT_EQ(FitField("short", kInfoTitleField), "short");
  EXPECT_EQ(FitField(std::string(63, 'a'), kInfoTitleField), std::string(63, 'a'));
  EXPECT_EQ(FitField(std::string(64, 'a'), kInfoTitleField), std::string(63, 'a'));
  EXPECT_EQ(FitField(std::string("ab\0cd", 5), kTipField), "ab");
  EXPECT_EQ(FitField("", kTipField), "");
  // A double-byte character that would lose its second byte is left out whole.
  auto lead = [](unsigned char c) { return c >= 0x81 && c <= 0x9F; };
  std::string dbcs = std::string(62, 'a') + "\x82\xA0" + "b";
  EXPECT_EQ(FitField(dbcs, kInfoTitleField, lead), std::string(62, 'a'));
  EXPECT_EQ(FitField(std::string(61, 'a') + "\x82\xA0", kInfoTitleField, lead), std::string(61, 'a') + "\x82\xA0");
  EXPECT_EQ(FitField(dbcs, kInfoTitleField).size(), 63u);  // single-byte code page: bytes are characters
}

TEST(StartupFormPlacement, SplashCentredAndPreparingFormBelowIt) {
  struct Row {
    int screenW, screenH;
    TFormPos splash, preparing;
  } rows[] = {
      // 400 x 300 picture, preparing form 375 x 120.
      {1024, 768, {312, 234}, {562, 559}},  // no clamp
      // Top 475 clamped to 600 - 120 - 45; left 450 would put the form's right edge at
      // 825, beyond the screen: clamped to 800 - 375 - 25.
      {800, 600, {200, 150}, {400, 435}},
      {640, 480, {120, 90}, {240, 315}},    // top 415 clamped; left 370 > 640 - 375 - 25 = 240
  };
  for (const Row& r : rows) {
    TFormPos s = CentredOnScreen(r.screenW, r.screenH, 400, 300);
    EXPECT_EQ(s, r.splash) << r.screenW;
    EXPECT_EQ(PreparingBelowSplash(r.screenW, r.screenH, s, 400, 300, 375, 120), r.preparing) << r.screenW;
  }
  // An odd splash width: the half is rounded toward zero.
  EXPECT_EQ(PreparingBelowSplash(1024, 768, {0, 0}, 401, 100, 375, 120).left, 250);
  EXPECT_EQ(CentredOnScreen(1024, 768, 375, 120), (TFormPos{324, 324}));
}
