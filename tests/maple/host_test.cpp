// The plug-in host: which libraries may stand where, their identity words,
// one library in several slots, the order of the start and stop calls, and
// every way preparation can fail.
#include "maple_fixture.h"

using namespace HOLLY::Maple;

namespace {

// Builds the text for a single port with a single unit: Ini("PortC", "Adres0x20", "fake_ok.so")
// gives a "[PortC]" line followed by "Adres0x20 = fake_ok.so".
std::string Ini(const char* port, const char* key, const char* library) {
  return std::string("[") + port + "]\n" + key + " = " + library + "\n";
}

// The fixture's fresh directory holds no "Maple.ini", and that must count as success. A type word
// of 0 marks an empty slot, so starting, querying and configuring all have to cope with a table of
// empty slots.
TEST_F(MapleTest, NoSettingsFileLeavesEveryPortEmpty) {
  ASSERT_EQ(Przygotuj("."), 0);
  for (auto& port : g_Slots)
    for (PluginSlot& s : port) EXPECT_EQ(s.type, 0u);
  EXPECT_EQ(Uruchom(nullptr), 0);
  EXPECT_EQ(QueryPluginData(1), nullptr);
  EXPECT_EQ(ConfigurePortA(nullptr), 0);
}

// One row of a placement table: the library, the unit key it is put under, and the result of
// Przygotuj, where 0 means accepted and 1 incompatible.
struct Placement {
  const char* library;
  const char* key;
  int32_t expected;
};

// The unit mask of the type word decides where a library may stand.
TEST_F(MapleTest, UnitMaskDecidesWhereALibraryMayStand) {
  const Placement kCases[] = {
      {"fake_ok.so", "Adres0x20", 0},  {"fake_ok.so", "Adres0x01", 0},  {"fake_ok.so", "Adres0x04", 0},
      {"fake_ok.so", "Adres0x08", 1},  {"fake_ok.so", "Adres0x10", 1},  {"fake_vmu.so", "Adres0x01", 0},
      {"fake_vmu.so", "Adres0x02", 0}, {"fake_vmu.so", "Adres0x20", 1}, {"fake_key.so", "Adres0x20", 0},
      {"fake_key.so", "Adres0x01", 1}, {"fake_kind2.so", "Adres0x20", 1},
  };
  // Each row rewrites the settings and ends with Release, so that no slot filled by one row is
  // still there when the next one is prepared.
  for (const Placement& c : kCases) {
    WriteMapleIni(Ini("PortC", c.key, c.library));
    EXPECT_EQ(Przygotuj("."), c.expected) << c.library << " at " << c.key;
    // rfind with position 0 matches only at the start of the chain, so the refusal must be its
    // newest item. The two spaces after the colon enclose an empty plug-in name.
    if (c.expected == 1) {
      // The type word is checked before the name is taken.
      EXPECT_EQ(Chain().rfind("HOLLY/Maple.PrzygotujWtyczki:  plugin is incompatible with this version", 0), 0u)
          << Chain();
    }
    Release();
  }
}

// The rows stand on both sides of the accepted range: 0600 and 0AFF pass, while 0501 and 0B00 are
// refused.
TEST_F(MapleTest, VersionWordBounds) {
  const Placement kCases[] = {
      {"fake_v0501.so", "Adres0x20", 1},
      {"fake_v0B00.so", "Adres0x20", 1},
      {"fake_v0600.so", "Adres0x20", 0},
      {"fake_v0AFF.so", "Adres0x20", 0},
  };
  for (const Placement& c : kCases) {
    WriteMapleIni(Ini("PortA", c.key, c.library));
    EXPECT_EQ(Przygotuj("."), c.expected) << c.library;
    if (c.expected == 1) {
      // Unlike a refused type word, a refused version word is reported with the plug-in's name, so
      // the name has to be read between the two checks.
      EXPECT_EQ(Chain().rfind("HOLLY/Maple.PrzygotujWtyczki: Fake device plugin is incompatible with this version",
                              0),
                0u);
    }
    // An accepted library leaves a non-zero type in its slot and a line in the log. The searched
    // text stops before the version word because that differs from row to row.
    if (c.expected == 0) {
      EXPECT_NE(g_Slots[0][0].type, 0u);
      EXPECT_TRUE(LogHas("0x20: Fake device (0x00270101 / 0x"));
    }
    Release();
  }
}

TEST_F(MapleTest, MissingIdentityEntryIsIncompatibleWithAnEmptyName) {
  WriteMapleIni(Ini("PortA", "Adres0x20", "fake_notyp.so"));
  EXPECT_EQ(Przygotuj("."), 1);
  EXPECT_EQ(Chain().rfind("HOLLY/Maple.PrzygotujWtyczki:  plugin is incompatible with this version", 0), 0u)
      << Chain();
}

// Hold clears the counters and keeps the library loaded, which lets the test read them after the
// host's Release. The lower-case "[portb]" and "adres0x20" also show that sections and keys are
// matched without regard to case.
TEST_F(MapleTest, OneLibraryInSeveralSlotsIsPreparedAndReleasedOnce) {
  FakeCalls* calls = Hold("fake_ok.so");
  ASSERT_NE(calls, nullptr);
  WriteMapleIni("[PortA]\nAdres0x20 = fake_ok.so\n[portb]\nadres0x20 = fake_ok.so\nAdres0x01 = fake_ok.so\n");
  ASSERT_EQ(Przygotuj("."), 0);
  // Every slot makes its own prepare call. The fake answers 0 to the first and 1 to the repeats,
  // and the slots' active flags below follow from that: 1, 0, 0.
  EXPECT_EQ(calls->przygotuj, 3);
  EXPECT_STREQ(calls->directory, ".");
  EXPECT_EQ(g_Slots[0][0].active, 1);
  EXPECT_EQ(g_Slots[1][0].active, 0);
  EXPECT_EQ(g_Slots[1][1].active, 0);
  EXPECT_EQ(g_Slots[0][0].module, g_Slots[1][1].module);
  Release();
  // Three slots were filled but only one is active, and only that one passes the release call on
  // to the plug-in.
  EXPECT_EQ(calls->uwolnij, 1);
  // Every slot gave its reference back: only the test's own is left.
  HMODULE again = LoadLibraryA("Wtyczki\\fake_ok.so");
  EXPECT_EQ(again, held[0]);
  // Balances the load just above; the handle in held is freed by TearDown.
  FreeLibrary(again);
}

TEST_F(MapleTest, StartAndStopWalkPortsThenUnitsInUnitOrder) {
  FakeCalls* calls = Hold("fake_ok.so");
  ASSERT_NE(calls, nullptr);
  // Ports and units are deliberately out of order here, so the walk cannot simply follow the file.
  // The key with no value leaves its slot empty, hence five calls and not six.
  WriteMapleIni(
      "[PortB]\nAdres0x20 = fake_ok.so\n[PortA]\nAdres0x04 = fake_ok.so\nAdres0x01 = fake_ok.so\n"
      "Adres0x20 = fake_ok.so\nAdres0x02 =\n[PortD]\nAdres0x02 = fake_ok.so\n");
  ASSERT_EQ(Przygotuj("."), 0);
  ASSERT_EQ(Uruchom(nullptr), 0);
  // An address is the port number shifted left by 6, plus the unit bit: port B gives 0x40 + 0x20 =
  // 0x60, port D gives 0xC0 + 0x02 = 0xC2. Within a port the main unit 0x20 comes first.
  const uint32_t kOrder[] = {0x20, 0x01, 0x04, 0x60, 0xC2};
  ASSERT_EQ(calls->uruchomCount, 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(calls->uruchom[i], kOrder[i]) << i;
  // Stopping uses the same order as starting, not the reverse.
  Stop();
  ASSERT_EQ(calls->zatrzymajCount, 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(calls->zatrzymaj[i], kOrder[i]) << i;
}

struct Failure {
  const char* ini;
  int32_t expected;
  const char* chain;  // the newest items of the error chain
};

TEST_F(MapleTest, FailuresOfPreparation) {
  const Failure kCases[] = {
      {"[PortA]\nAdres0x20 = missing.so\n", ERR_SYSTEM,
       "HOLLY/Maple.Przygotuj -> HOLLY/Maple.PrzygotujWtyczki -> HOLLY/Maple.DodajWtyczke"},
      {"[PortA]\nAdres0x20 = fake_noprep.so\n", ERR_DATA,
       "HOLLY/Maple.Przygotuj -> HOLLY/Maple.PrzygotujWtyczki -> HOLLY/Maple.DodajWtyczke: No function available"},
      {"[PortA]\nAdres0x20 = fake_notransfer.so\n", ERR_DATA,
       "HOLLY/Maple.Przygotuj -> HOLLY/Maple.PrzygotujWtyczki -> HOLLY/Maple.DodajWtyczke: Missing Maple"},
      {"[PortA]\nAdres0x20 = fake_prepfail.so\n", ERR_DIRECTINPUT,
       "HOLLY/Maple.Przygotuj -> HOLLY/Maple.PrzygotujWtyczki -> (Fake device).Przygotuj"},
      {"[PortA]\nthis line is no setting\n", ERR_DATA, "HOLLY/Maple.Przygotuj -> HOLLY/Maple.WczytajKonfiguracje"},
      // Names that would leave the plug-in folder are refused before loading.
      {"[PortA]\nAdres0x20 = ..\\Wtyczki\\fake_ok.so\n", ERR_SYSTEM,
       "HOLLY/Maple.Przygotuj -> HOLLY/Maple.PrzygotujWtyczki -> HOLLY/Maple.DodajWtyczke"},
      {"[PortA]\nAdres0x20 = /tmp/fake_ok.so\n", ERR_SYSTEM,
       "HOLLY/Maple.Przygotuj -> HOLLY/Maple.PrzygotujWtyczki -> HOLLY/Maple.DodajWtyczke"},
      {"[PortA]\nAdres0x20 = sub\\fake_ok.so\n", ERR_SYSTEM,
       "HOLLY/Maple.Przygotuj -> HOLLY/Maple.PrzygotujWtyczki -> HOLLY/Maple.DodajWtyczke"},
  };
  // Release must also work after a preparation that failed part-way, since the next row relies on
  // empty slots.
  for (const Failure& c : kCases) {
    WriteMapleIni(c.ini);
    EXPECT_EQ(Przygotuj("."), c.expected) << c.ini;
    EXPECT_EQ(Chain().rfind(c.chain, 0), 0u) << c.ini << "\n" << Chain();
    Release();
  }
}

// Port A is started first and fails, so port B's plug-in must never be called. The failing one
// still counts 1 because the fake counts before it returns its result.
TEST_F(MapleTest, FailingStartStopsTheWalk) {
  FakeCalls* ok = Hold("fake_ok.so");
  FakeCalls* failing = Hold("fake_runfail.so");
  ASSERT_TRUE(ok && failing);
  WriteMapleIni("[PortA]\nAdres0x20 = fake_runfail.so\n[PortB]\nAdres0x20 = fake_ok.so\n");
  ASSERT_EQ(Przygotuj("."), 0) << Chain();
  EXPECT_EQ(Uruchom(nullptr), ERR_DIRECTINPUT);
  EXPECT_EQ(Chain().rfind("HOLLY/Maple.Uruchom -> HOLLY/Maple.UruchomWtyczki -> (Fake device).Uruchom", 0), 0u)
      << Chain();
  EXPECT_EQ(failing->uruchomCount, 1);
  EXPECT_EQ(ok->uruchomCount, 0);
}

// Only unit 0x20 of port A is configured; a card at 0x01 alone leads to success without a call.
// Hold keeps the counters alive across the Release between the two halves.
TEST_F(MapleTest, ConfigurePortAOnlyCallsAFilledMainUnit) {
  FakeCalls* calls = Hold("fake_ok.so");
  ASSERT_NE(calls, nullptr);
  WriteMapleIni("[PortA]\nAdres0x01 = fake_ok.so\n");
  ASSERT_EQ(Przygotuj("."), 0);
  EXPECT_EQ(ConfigurePortA(nullptr), 0);
  EXPECT_EQ(calls->konfiguruj, 0);
  Release();
  WriteMapleIni("[PortA]\nAdres0x20 = fake_ok.so\n");
  ASSERT_EQ(Przygotuj("."), 0);
  // The plug-in's failure is not the host's.
  EXPECT_EQ(ConfigurePortA(nullptr), 0);
  EXPECT_EQ(calls->konfiguruj, 1);
  EXPECT_EQ(calls->lastAddress, 0x20u);
}

TEST_F(MapleTest, PluginDataComesFromTheFirstMemoryCard) {
  FakeCalls* calls = Hold("fake_vmu.so");
  ASSERT_NE(calls, nullptr);
  // Port B lists 0x02 before 0x01, yet the query goes to 0x41, which is 0x40 for port B plus unit
  // 0x01: unit order decides, not file order.
  WriteMapleIni("[PortA]\nAdres0x20 = fake_ok.so\n[PortB]\nAdres0x02 = fake_vmu.so\nAdres0x01 = fake_vmu.so\n");
  ASSERT_EQ(Przygotuj("."), 0) << Chain();
  EXPECT_EQ(QueryPluginData(1), calls->lcd);
  EXPECT_EQ(calls->lastQueryAddress, 0x41u);
  EXPECT_EQ(QueryPluginData(2), &calls->beeper);
}

// A port with at least one plug-in is written with its empty units too, as a key without a value;
// a port with none gets no section.
TEST_F(MapleTest, SaveConfigWritesEveryUnitOfAFilledPort) {
  WriteMapleIni("[PortB]\nAdres0x20 = fake_ok.so\n");
  ASSERT_EQ(Przygotuj("."), 0);
  ASSERT_EQ(SaveConfig(), 0);
  std::ifstream f("Maple.ini");
  std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("[PortB]"), std::string::npos) << text;
  EXPECT_NE(text.find("Adres0x20 = fake_ok.so"), std::string::npos) << text;
  EXPECT_NE(text.find("Adres0x10 ="), std::string::npos) << text;
  EXPECT_EQ(text.find("[PortA]"), std::string::npos) << text;
}

}  // namespace
