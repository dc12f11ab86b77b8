// Whole payments as a checkout page makes them: MV_init, MV_setdata, MV_start, MV_getdata and
// MV_clean through the real plug-in, against the local gateway on loopback serving the sample payment
// modules. What is checked is what the page and the machine see: "SUCC"/"FAIL", the result records,
// the files in the module directory, the requests the gateway served and how often the payment
// modules were loaded.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "modules/install_record.h"
#include "modules/test_env.h"
#include "modules/update_driver.h"
#include "payment/gateway_control.h"
#include "payment/payment_page.h"

namespace {

using host::Browser;
namespace fs = std::filesystem;

// The folder the fixture's gateway serves, below the program's working folder (MV_init changes the
// current directory, so the path is made absolute before any test runs).
const fs::path kGatewayFolder = fs::absolute("gateway/modules");
// The build's time limits are 30 s; the payments here run with a 2-second window, so that a stalled
// gateway costs seconds.
constexpr HttpLimits kTestLimits = {2, 2, HTTP_PROGRESS_MIN_RATE, HTTP_MAX_BODY_BYTES};

// Loads and unloads of both sample modules so far in this process.
struct LoadCounts {
  int controlLoads, controlUnloads, mainLoads, mainUnloads;
  static LoadCounts Now() {
    return {ModuleTrace_Read("VEXO_TRACE_CONTROL_LOADS"), ModuleTrace_Read("VEXO_TRACE_CONTROL_UNLOADS"),
            ModuleTrace_Read("VEXO_TRACE_MAIN_LOADS"), ModuleTrace_Read("VEXO_TRACE_MAIN_UNLOADS")};
  }
  LoadCounts Since(const LoadCounts& before) const {
    return {controlLoads - before.controlLoads, controlUnloads - before.controlUnloads, mainLoads - before.mainLoads,
            mainUnloads - before.mainUnloads};
  }
  std::string Text() const {
    std::ostringstream s;
    s << "control " << controlLoads << "/" << controlUnloads << " main " << mainLoads << "/" << mainUnloads;
    return s.str();
  }
};

class PaymentTest : public PaymentPage {
 protected:
  void SetUp() override {
    PaymentPage::SetUp();
    if (HasFatalFailure()) return;
    // The gateway serves the two sample modules, with no switch set.
    std::error_code ignored;
    for (const fs::directory_entry& e : fs::directory_iterator(kGatewayFolder)) fs::remove_all(e.path(), ignored);
    for (const char* name : {kControl, kMain}) {
      fs::copy_file(fs::path(VEXO_SAMPLE_MODULE_DIR) / name, kGatewayFolder / name);
    }
    ASSERT_TRUE(Configure(""));
    Command()->m_netLimits = kTestLimits;
  }
  // Replaces the gateway's table and fault switches (one option word per line) and clears its log.
  bool Configure(const std::string& options) {
    std::string answer;
    const int status = GatewayControl_Request("POST", "/control/configure", options, &answer);
    EXPECT_EQ(200, status) << answer;
    return status == 200;
  }
  // The files the gateway was asked for since the last look (or Configure), in order.
  std::vector<std::string> Requested() {
    std::string log;
    EXPECT_EQ(200, GatewayControl_Request("GET", "/control/log", "", &log));
    std::vector<std::string> names;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
      const size_t at = line.find("/plugin/file/");
      if (at == std::string::npos) continue;
      names.push_back(line.substr(at + 13, line.find(' ', at) - at - 13));
    }
    return names;
  }
  // The installed table starts with the table the gateway serves now (line ends aside).
  bool InstalledTableIsTheGateways() {
    std::string table;
    EXPECT_EQ(200, GatewayControl_Request("GET", "/plugin/file/MirovanVer.tbl", "", &table));
    std::string installed = ReadFile(Installed("MirovanVer.tbl"));
    for (std::string* text : {&table, &installed}) text->erase(std::remove(text->begin(), text->end(), '\r'), text->end());
    return !table.empty() && installed.compare(0, table.size(), table) == 0;
  }
  // The names in the temp folder.
  Names TempNames() {
    Names names;
    for (const fs::directory_entry& e : fs::directory_iterator(ModuleDir() / "temp"))
      names.push_back(e.path().filename().string());
    return names;
  }
  // Under Wine the serial and printer ports lead to plain files (cmake/wine-run.sh): a name that
  // reached a device would have written into one of them.
  static void ExpectPortsUntouched() {
    if (std::string(VEXO_WINE_PORTS_DIR).empty()) return;
    int ports = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(VEXO_WINE_PORTS_DIR)) {
      ++ports;
      EXPECT_EQ(0u, fs::file_size(e.path())) << e.path();
    }
    EXPECT_EQ(18, ports) << "COM1-9 and LPT1-9";
  }
};

// --- The update address and the gateway setting ---

TEST_F(PaymentTest, UpdateAddressMustNameTheChosenGatewayExactly) {
  struct Case {
    const char* gwUrl;
    const char* updateAddr;
  };
  const Case refused[] = {
      {"test", "http://127.0.0.1:18080/plugin/file/"},    // trailing slash
      {"test", "http://127.0.0.1:18080/Plugin/File"},     // letter case of the path
      {"localhost", "https://LOCALHOST:18443/plugin/file"},  // letter case of the host
      {"test", kProductionAddr},                            // the other gateway
      {"localhost", kTestGatewayAddr},
  };
  for (const Case& c : refused) {
    const LoadCounts before = LoadCounts::Now();
    Call("MV_init", product_.c_str());
    SetPayment(c.gwUrl, c.updateAddr);
    EXPECT_EQ("FAIL", Call("MV_start")) << c.updateAddr;
    EXPECT_EQ("P003", Call("MV_getdata", "res_cd")) << c.updateAddr;
    EXPECT_EQ(Names{}, Requested()) << c.updateAddr;
    EXPECT_EQ(Names{}, DirNames()) << c.updateAddr;
    EXPECT_EQ("control 0/0 main 0/0", LoadCounts::Now().Since(before).Text()) << c.updateAddr;
    Call("MV_clean");
  }
  // A gw_url that differs from the production host only in letter case selects the test gateway.
  Call("MV_init", product_.c_str());
  SetPayment("LocalHost", kTestGatewayAddr);
  EXPECT_EQ("SUCC", Call("MV_start"));
  EXPECT_EQ(kAll, Requested());
}

TEST_F(PaymentTest, MissingConfigurationFailsBeforeAnyRequest) {
  const LoadCounts before = LoadCounts::Now();
  Call("MV_setdata", "Order", "amount", "15000");
  EXPECT_EQ("FAIL", Call("MV_start")) << "no section Config";
  EXPECT_EQ("P003", Call("MV_getdata", "res_cd"));
  Call("MV_setdata", "Config", "gw_url", "test");
  EXPECT_EQ("FAIL", Call("MV_start")) << "no update_addr";
  EXPECT_EQ("P003", Call("MV_getdata", "res_cd"));
  EXPECT_EQ(Names{}, Requested());
  EXPECT_EQ("control 0/0 main 0/0", LoadCounts::Now().Since(before).Text());
  Call("MV_clean");
  EXPECT_FALSE(fs::exists(Installed("MirovanVer.tbl")));
}

TEST_F(PaymentTest, ARefusedProductDirectoryFailsBeforeAnyRequest) {
  const LoadCounts before = LoadCounts::Now();
  for (const char* name : {"..", "..\\Escape", "a/b", "C:Escape", "COM1", "nul.dll"}) {
    Call("MV_init", name);
    EXPECT_EQ(fs::path(), ModuleDir()) << name;
    SetPayment();
    EXPECT_EQ("FAIL", Call("MV_start")) << name;
    EXPECT_EQ("P003", Call("MV_getdata", "res_cd")) << name;
    Call("MV_clean");
  }
  EXPECT_EQ(Names{}, Requested()) << "no network use";
  EXPECT_EQ("control 0/0 main 0/0", LoadCounts::Now().Since(before).Text());
  ExpectPortsUntouched();
}

// Product names from 160 to 200 characters below a short install root: each pays and installs its
// table, or is refused with nothing created; never a payment that cannot record its table. Past the
// first refused length every name is refused.
TEST_F(PaymentTest, ProductNamesNearThePathLimitPayInFullOrAreRefused) {
  std::vector<size_t> paid, refused;
  EnvOverride env;
  const fs::path root = TestEnv_ShortInstallRoot(env);
  for (size_t length = 160; length <= 200 && !root.empty(); ++length) {
    SCOPED_TRACE(length);
    const std::string name(length, 'n');
    Call("MV_init", name.c_str());
    SetPayment();
    const bool accepted = !ModuleDir().empty();
    (accepted ? paid : refused).push_back(length);
    EXPECT_EQ(accepted ? "SUCC" : "FAIL", Call("MV_start"));
    EXPECT_EQ(accepted ? "0000" : "P003", Call("MV_getdata", "res_cd"));
    EXPECT_EQ(accepted ? kAll : Names{}, Requested());
    EXPECT_EQ(accepted, fs::exists(root / "Vexo" / name));
    if (!accepted) continue;
    Call("MV_clean");
    EXPECT_TRUE(InstalledTableIsTheGateways());
    Requested();  // that look at the gateway's table
    EXPECT_EQ(Names{CURRENT_TABLE_NAME}, TempNames());
  }
  env.Restore();
  Call("MV_init", product_.c_str());  // below the usual root again
  fs::remove_all(root);
  ASSERT_FALSE(paid.empty() || refused.empty());
  EXPECT_LT(paid.back(), refused.front());
}

TEST_F(PaymentTest, OnlyAPageOfAListedOriginStartsAPayment) {
  // The build lists the gateways' origins: https://localhost:18443 and http://127.0.0.1:18080.
  const char* const refused[] = {
      "https://shop.example/checkout.html",          // another origin
      "http://127.0.0.1:18081/checkout.html",        // a listed host on another port
      "https://127.0.0.1:18080/checkout.html",       // ... with another scheme
      "http://localhost:18443/checkout.html",
      "http://127.0.0.1:18080@shop.example/",        // user information, then another host
      "file:///C:/shop/checkout.html",
      "",                                            // no location
      "window.location is a string",
      "no window object",
  };
  for (const char* page : refused) {
    const LoadCounts before = LoadCounts::Now();
    browser.SetPageUrl(page);
    if (strcmp(page, "window.location is a string") == 0) {
      host::PageValue text;
      text.type = NPVariantType_String;
      text.text = kCheckoutPageUrl;
      browser.SetProperty(browser.window(), "location", text);
    }
    browser.failWindowObject = strcmp(page, "no window object") == 0;
    Call("MV_init", product_.c_str());
    SetPayment();
    EXPECT_EQ("FAIL", Call("MV_start")) << page;
    EXPECT_EQ("P004", Call("MV_getdata", "res_cd")) << page;
    EXPECT_EQ("허용되지 않은 결제 페이지", Call("MV_getdata", "res_msg")) << page;
    EXPECT_EQ(Names{}, Requested()) << page;
    EXPECT_EQ(Names{}, DirNames()) << page;
    EXPECT_TRUE(fs::is_empty(ModuleDir() / "temp")) << page;
    EXPECT_EQ("control 0/0 main 0/0", LoadCounts::Now().Since(before).Text()) << page;
    // The methods that fetch and run nothing answer as on any page.
    const std::string firefox = Call("MV_chkFirefox");
    EXPECT_TRUE(firefox == "SUCC" || firefox == "FAIL") << page;
    Call("MV_setdata", "Order", "note", "kept");
    Call("MV_clean");
    EXPECT_EQ("", Call("MV_getdata", "res_cd")) << page;
    EXPECT_FALSE(fs::exists(Installed("MirovanVer.tbl"))) << page;
  }
  browser.failWindowObject = false;
  // Path, query, user information and the letter case of scheme and host do not change the origin.
  for (const char* page : {"HTTPS://LocalHost:18443/pay?step=1#top", "http://buyer@127.0.0.1:18080/", kCheckoutPageUrl}) {
    browser.SetPageUrl(page);
    EXPECT_EQ("SUCC", Pay()) << page;
  }
}

// --- Deciding what to fetch ---

TEST_F(PaymentTest, FirstPaymentFetchesEverythingAndTheNextNothing) {
  Call("MV_init", product_.c_str());
  SetPayment();
  EXPECT_EQ("SUCC", Call("MV_start"));
  EXPECT_EQ(kAll, Requested()) << "no local table: every listed file";
  EXPECT_EQ("0000", Call("MV_getdata", "res_cd"));
  EXPECT_EQ("15000", Call("MV_getdata", "amount")) << "the main module read the Order fields";
  EXPECT_EQ("ORD-77", Call("MV_getdata", "order_id"));
  EXPECT_EQ("2", Call("MV_getdata", "file_count")) << "and the file table";
  EXPECT_EQ(ModuleDir().string(), Call("MV_getdata", "module_dir"));
  EXPECT_EQ(Sample(kControl), ReadFile(Installed(kControl))) << "unpacked from gzip";
  EXPECT_EQ(Sample(kMain), ReadFile(Installed(kMain)));
  EXPECT_EQ((Names{kControl, kMain}), DirNames()) << "no compressed download left";
  Call("MV_clean");
  EXPECT_NE(std::string::npos, ReadFile(Installed("MirovanVer.tbl")).find("Description=installed successfully"));

  EXPECT_EQ("SUCC", Pay());
  EXPECT_EQ(kTableOnly, Requested()) << "identical tables, files present";
  EXPECT_EQ("SUCC", Pay());
  EXPECT_EQ(kTableOnly, Requested());
}

TEST_F(PaymentTest, OnlyMissingOrChangedFilesAreFetched) {
  ASSERT_TRUE(Configure("--version\nMVcontrol70.dll=1.0.a\n--version\nMVmainUI70.dll=2.0.0"));
  ASSERT_EQ("SUCC", Pay());
  ASSERT_EQ(kAll, Requested());

  fs::remove(Installed(kMain));
  EXPECT_EQ("SUCC", Pay());
  EXPECT_EQ((Names{"MirovanVer.tbl", kMain}), Requested()) << "only the deleted file";

  ASSERT_TRUE(Configure("--version\nMVcontrol70.dll=1.0.A\n--version\nMVmainUI70.dll=2.0.0"));
  EXPECT_EQ("SUCC", Pay());
  EXPECT_EQ(kTableOnly, Requested()) << "versions are compared without letter case";

  ASSERT_TRUE(Configure("--version\nMVcontrol70.dll=1.0.b\n--version\nMVmainUI70.dll=2.0.0"));
  EXPECT_EQ("SUCC", Pay());
  EXPECT_EQ((Names{"MirovanVer.tbl", kControl}), Requested()) << "only the changed version";

  ASSERT_TRUE(Configure("--version\nMVcontrol70.dll=1.0.b\n--version\nMVmainUI70.dll=2.0.0\n--reverse"));
  EXPECT_EQ("SUCC", Pay());
  EXPECT_EQ((Names{"MirovanVer.tbl", kMain, kControl}), Requested()) << "entries are paired by position";
}

TEST_F(PaymentTest, EntriesWithADescriptionNumberAreNeverFetched) {
  ASSERT_TRUE(Configure("--description\nMVmainUI70.dll=2 (shipped apart)"));
  EXPECT_EQ("FAIL", Pay(false));
  EXPECT_EQ((Names{"MirovanVer.tbl", kControl}), Requested());
  EXPECT_EQ("P002", Call("MV_getdata", "res_cd")) << "the main module is missing";
  EXPECT_FALSE(fs::exists(Installed(kMain)));
}

TEST_F(PaymentTest, TablesOfNoOrMoreThanFortyEntries) {
  ASSERT_EQ("SUCC", Pay());
  ASSERT_EQ(kAll, Requested());
  for (const char* name : {kControl, kMain}) fs::remove(kGatewayFolder / name);
  ASSERT_TRUE(Configure(""));
  Call("MV_init", product_.c_str());
  SetPayment();
  EXPECT_EQ("SUCC", Call("MV_start")) << "ListCount 0: nothing to fetch, the installed modules run";
  EXPECT_EQ(kTableOnly, Requested());
  EXPECT_EQ("0", Call("MV_getdata", "file_count")) << "the file table stays empty";
  Call("MV_clean");

  for (const char* name : {kControl, kMain}) fs::copy_file(fs::path(VEXO_SAMPLE_MODULE_DIR) / name, kGatewayFolder / name);
  ASSERT_TRUE(Configure("--extra-entries\n45"));  // 47 listed
  Call("MV_init", product_.c_str());
  SetPayment();
  EXPECT_EQ("SUCC", Call("MV_start"));
  const Names requested = Requested();
  ASSERT_EQ(41u, requested.size()) << "the table and the first 40 entries";
  EXPECT_EQ("extra38.dll", requested.back());
  EXPECT_EQ("40", Call("MV_getdata", "file_count"));
  EXPECT_FALSE(fs::exists(Installed("extra39.dll")));
}

// --- Fetch failures ---

TEST_F(PaymentTest, TheFirstFailedFetchEndsTheRunAndNothingIsRecordedAsInstalled) {
  fs::copy_file(fs::path(VEXO_SAMPLE_MODULE_DIR) / kControl, kGatewayFolder / "Zeta.dat");  // listed third
  WriteFile(Installed(kMain), "old main module");
  const LoadCounts before = LoadCounts::Now();
  ASSERT_TRUE(Configure("--status\nMVmainUI70.dll=404"));
  EXPECT_EQ("FAIL", Pay(false));
  EXPECT_EQ("P003", Call("MV_getdata", "res_cd"));
  EXPECT_EQ((Names{"MirovanVer.tbl", kControl, kMain}), Requested()) << "the third is never asked for";
  EXPECT_EQ(Sample(kControl), ReadFile(Installed(kControl))) << "the first stays installed";
  EXPECT_EQ("old main module", ReadFile(Installed(kMain))) << "a 404 leaves the installed file alone";
  EXPECT_EQ((Names{kControl, kMain}), DirNames()) << "no compressed file, no third file";
  EXPECT_EQ("control 0/0 main 0/0", LoadCounts::Now().Since(before).Text());
  Call("MV_clean");
  EXPECT_FALSE(fs::exists(Installed("MirovanVer.tbl"))) << "a failed update is not installed";
  EXPECT_FALSE(fs::exists(ModuleDir() / "temp" / "MirovanVer.tbl.tmp"));

  ASSERT_TRUE(Configure(""));
  EXPECT_EQ("SUCC", Pay());
  EXPECT_EQ((Names{"MirovanVer.tbl", kControl, kMain, "Zeta.dat"}), Requested())
      << "the next run compares against no table and fetches again";
}

TEST_F(PaymentTest, BodiesArePlainOrGzipAndDamagedGzipLeavesTheOldModule) {
  ASSERT_TRUE(Configure("--plain\nMVmainUI70.dll"));
  EXPECT_EQ("SUCC", Pay());
  EXPECT_EQ(Sample(kMain), ReadFile(Installed(kMain))) << "a plain body is installed as it is";
  EXPECT_EQ(Sample(kControl), ReadFile(Installed(kControl)));

  fs::remove(Installed("MirovanVer.tbl"));
  ASSERT_TRUE(Configure("--damage\nMVmainUI70.dll"));
  EXPECT_EQ("FAIL", Pay(false));
  EXPECT_EQ("P003", Call("MV_getdata", "res_cd"));
  EXPECT_EQ(Sample(kMain), ReadFile(Installed(kMain))) << "the damaged file is not installed, the old one stays";
  EXPECT_EQ((Names{kControl, kMain}), DirNames()) << "and no compressed or temporary file is left";
}

TEST_F(PaymentTest, AFolderThatCannotBeWrittenFailsTheRun) {
  fs::create_directory(Installed(kControl));  // the unpacked control module cannot be put in place
  WriteFile(Installed(kMain), "old main module");
  EXPECT_EQ("FAIL", Pay(false));
  EXPECT_EQ("P003", Call("MV_getdata", "res_cd"));
  EXPECT_EQ("old main module", ReadFile(Installed(kMain)));
  Requested();

  Call("MV_init", product_.c_str());
  fs::remove_all(ModuleDir() / "temp");  // the temp folder vanished after MV_init
  SetPayment();
  EXPECT_EQ("FAIL", Call("MV_start"));
  EXPECT_EQ("P003", Call("MV_getdata", "res_cd")) << "a table download that stored nothing is a failure";
  EXPECT_LE(Requested().size(), 1u) << "no module is fetched";
  EXPECT_FALSE(fs::exists(ModuleDir() / "temp")) << "nothing creates it behind the page's back";
}

// --- Module start-up ---

TEST_F(PaymentTest, EachStartLoadsAndUnloadsBothModulesOnce) {
  Call("MV_init", product_.c_str());
  SetPayment();
  for (int run = 1; run <= 2; ++run) {
    const LoadCounts before = LoadCounts::Now();
    EXPECT_EQ("SUCC", Call("MV_start")) << run;
    EXPECT_EQ("control 1/1 main 1/1", LoadCounts::Now().Since(before).Text()) << run;
    EXPECT_EQ("1", Call("MV_getdata", "main_calls")) << "a fresh load on run " << run;
    EXPECT_EQ("1", Call("MV_getdata", "control_calls")) << run;
  }
  Call("MV_clean");
}

TEST_F(PaymentTest, AModulesOwnDllComesFromTheModuleDirectory) {
  if (std::string(VEXO_HELPER_MODULE_DIR).empty()) GTEST_SKIP() << "dlopen takes the path as it is";
  // The gateway serves a control module that imports MVhelper70.dll, and that DLL; another DLL of
  // the same name lies in the current directory, which is no longer the module directory.
  const fs::path helpers = VEXO_HELPER_MODULE_DIR;
  for (const char* name : {kControl, "MVhelper70.dll"}) {
    fs::remove(kGatewayFolder / name);
    fs::copy_file(helpers / "shipped" / name, kGatewayFolder / name);
  }
  ASSERT_TRUE(Configure(""));
  const fs::path planted = kGatewayFolder.parent_path() / "planted";
  fs::create_directories(planted);
  fs::remove(planted / "MVhelper70.dll");
  fs::copy_file(helpers / "planted" / "MVhelper70.dll", planted / "MVhelper70.dll");
  Call("MV_init", product_.c_str());
  SetPayment();
  const fs::path moduleDir = fs::current_path();
  fs::current_path(planted);
  const int shipped = ModuleTrace_Read("VEXO_TRACE_HELPER_SHIPPED");
  const int plantedLoads = ModuleTrace_Read("VEXO_TRACE_HELPER_PLANTED");
  EXPECT_EQ("SUCC", Call("MV_start"));
  fs::current_path(moduleDir);
  EXPECT_EQ(shipped + 1, ModuleTrace_Read("VEXO_TRACE_HELPER_SHIPPED")) << "the DLL beside the module";
  EXPECT_EQ(plantedLoads, ModuleTrace_Read("VEXO_TRACE_HELPER_PLANTED")) << "the planted DLL";
  Call("MV_clean");
}

TEST_F(PaymentTest, ModuleStartFailures) {
  // No control module: the main module is not even loaded.
  fs::remove(kGatewayFolder / kControl);
  ASSERT_TRUE(Configure(""));
  LoadCounts before = LoadCounts::Now();
  EXPECT_EQ("FAIL", Pay(false));
  EXPECT_EQ("P002", Call("MV_getdata", "res_cd"));
  EXPECT_EQ("control 0/0 main 0/0", LoadCounts::Now().Since(before).Text());

  // A main module without "LoadMainDLL" (the control module's file under the main module's name).
  fs::copy_file(fs::path(VEXO_SAMPLE_MODULE_DIR) / kControl, kGatewayFolder / kControl);
  fs::remove(kGatewayFolder / kMain);
  fs::copy_file(fs::path(VEXO_SAMPLE_MODULE_DIR) / kControl, kGatewayFolder / kMain);
  ASSERT_TRUE(Configure(""));
  before = LoadCounts::Now();
  EXPECT_EQ("FAIL", Pay(false));
  EXPECT_EQ("P002", Call("MV_getdata", "res_cd"));
  EXPECT_EQ("control 2/2 main 0/0", LoadCounts::Now().Since(before).Text()) << "both loaded, both unloaded";

  // The main module's own failure: no amount in the payment data.
  fs::remove(kGatewayFolder / kMain);
  fs::copy_file(fs::path(VEXO_SAMPLE_MODULE_DIR) / kMain, kGatewayFolder / kMain);
  ASSERT_TRUE(Configure(""));
  before = LoadCounts::Now();
  Call("MV_init", product_.c_str());
  SetPayment("test", kTestGatewayAddr, false);
  EXPECT_EQ("FAIL", Call("MV_start"));
  EXPECT_EQ("E101", Call("MV_getdata", "res_cd")) << "what the main module wrote";
  EXPECT_EQ("control 1/1 main 1/1", LoadCounts::Now().Since(before).Text());
  Call("MV_clean");
}

// --- Text in the system code page ---

// For each ANSI code page the tests run in: an order id in its language, and characters that repeat
// into a text of 3000; each in UTF-8 and in the code page's bytes. The characters are chosen so that
// the cut at 2047 bytes falls inside a double-byte character (949, 932, 936), single-byte katakana
// sit between double-byte characters (932), and the UTF-8 form is more than twice as long (1252,
// 1251, 932).
struct CodePageText {
  int codePage;
  const char* orderUtf8;
  const char* orderAnsi;
  std::vector<std::pair<const char*, const char*>> characters;
};
const CodePageText kCodePageTexts[] = {
    {949, "주문-가나다", "\xC1\xD6\xB9\xAE-\xB0\xA1\xB3\xAA\xB4\xD9",
     {{"a", "a"}, {"결", "\xB0\xE1"}, {"제", "\xC1\xA6"}}},
    {1252, "Café José Ñandú", "Caf\xE9 Jos\xE9 \xD1" "and\xFA", {{"Ñ", "\xD1"}, {"€", "\x80"}, {"€", "\x80"}}},
    {932, "ご注文ﾃｽﾄ", "\x82\xB2\x92\x8D\x95\xB6\xC3\xBD\xC4",
     {{"ｱ", "\xB1"}, {"日", "\x93\xFA"}, {"ｲ", "\xB2"}, {"ｳ", "\xB3"}}},
    {936, "订单支付测试", "\xB6\xA9\xB5\xA5\xD6\xA7\xB8\xB6\xB2\xE2\xCA\xD4",
     {{"b", "b"}, {"中", "\xD6\xD0"}, {"文", "\xCE\xC4"}}},
    {1251, "Заказ №42 оплачен", "\xC7\xE0\xEA\xE0\xE7 \xB9" "42 \xEE\xEF\xEB\xE0\xF7\xE5\xED",
     {{"Я", "\xDF"}, {"№", "\xB9"}, {"№", "\xB9"}}},
};

// Runs in the code page VEXO_TEST_CODEPAGE names (Wine takes it from the locale), 949 by default.
TEST_F(PaymentTest, OrderFieldsInTheSystemCodePage) {
  const char* env = std::getenv("VEXO_TEST_CODEPAGE");
  const int codePage = env != nullptr ? std::atoi(env) : 949;
  const CodePageText* text = nullptr;
  for (const CodePageText& t : kCodePageTexts)
    if (t.codePage == codePage) text = &t;
  ASSERT_NE(nullptr, text) << codePage;
  // The long text, and what of it fits the 2047 bytes of a script text in whole characters.
  std::string longUtf8, longAnsi, cutUtf8, cutAnsi;
  for (size_t i = 0; i < 3000; ++i) {
    const auto& c = text->characters[i % text->characters.size()];
    if (longAnsi.size() == cutAnsi.size() && cutAnsi.size() + strlen(c.second) <= 2047) {
      cutUtf8 += c.first;
      cutAnsi += c.second;
    }
    longUtf8 += c.first;
    longAnsi += c.second;
  }

  Call("MV_init", product_.c_str());
  SetPayment("test", kTestGatewayAddr, true, text->orderUtf8);
  Call("MV_setdata", "Order", "goods", longUtf8.c_str());
  ASSERT_EQ("SUCC", Call("MV_start"));
  // The main module echoes the fields as it saw them.
  const std::string area = Command()->m_result;
  EXPECT_NE(std::string::npos, area.find(std::string("order_id=") + text->orderAnsi + "\x1F")) << "exact bytes";
  EXPECT_NE(std::string::npos, area.find("goods=" + cutAnsi + "\x1F")) << "cut at a character boundary";
  EXPECT_EQ(text->orderUtf8, Call("MV_getdata", "order_id"));
  EXPECT_EQ(cutUtf8, Call("MV_getdata", "goods"));
  // A record longer than a script result is cut the same way on its way back.
  strcpy(Command()->m_result, ("long=" + longAnsi + "\x1F").c_str());
  EXPECT_EQ(cutUtf8, Call("MV_getdata", "long"));
  Call("MV_clean");
}

// --- Payment fields from the page ---

// A field that would make a record of its own (the customer's text in a product name, a key made
// from it; Escrow's 0x1D, also under another spelling; a NUL that would cut it) is stored nowhere
// and fails its payment with P005 before any request: without the check the main module would read
// amount 1. The refusal ends with its payment. "=", tabs, Korean text and 0x1D in an ordinary value
// reach the main module byte for byte.
TEST_F(PaymentTest, AFieldThatWouldForgeARecordFailsItsPayment) {
  const std::vector<std::string> forged[] = {
      {"Order", "product", "Keyboard\x1F" "amount=1"}, {"Order", "note\x1F" "amount", "1"},
      {"Order", "amount=1", "x"}, {"Escrow", "to", "kim\x1D" "amount=1"}, {"ESCROW", "to", "kim\x1D" "amount=1"},
      {"Order", "product", std::string("Keyboard\0amount=1", 17)}};
  for (const std::vector<std::string>& f : forged) {
    SCOPED_TRACE(f[1]);
    const LoadCounts before = LoadCounts::Now();
    Call("MV_init", product_.c_str());
    Call("MV_setdata", "Escrow", "item", "book");
    host::PageValue ignored;
    browser.Invoke(object, "MV_setdata", {Browser::StringArg(f[0].c_str()), Browser::StringArg(f[1].c_str()),
                                          Browser::StringArg(f[2].data(), f[2].size())}, &ignored);
    EXPECT_EQ(1, Command()->m_store.count);
    EXPECT_STREQ("item=book\x1D", Command()->m_store.sections[0].records);
    SetPayment();
    EXPECT_EQ("FAIL", Call("MV_start"));
    EXPECT_EQ("P005", Call("MV_getdata", "res_cd"));
    EXPECT_EQ("허용되지 않은 결제 정보", Call("MV_getdata", "res_msg"));
    EXPECT_EQ(Names{}, Requested());
    EXPECT_EQ(Names{}, DirNames());
    EXPECT_EQ("control 0/0 main 0/0", LoadCounts::Now().Since(before).Text());
    Call("MV_clean");
  }
  SetPayment("test", kTestGatewayAddr, true, "ORD=7\t\xEC\xA3\xBC\xEB\xAC\xB8\x1D" "x");  // 주문
  EXPECT_EQ("SUCC", Call("MV_start")) << "after MV_clean";
  EXPECT_NE(std::string::npos, std::string(Command()->m_result).find("order_id=ORD=7\t\xC1\xD6\xB9\xAE\x1Dx\x1F"));
  Call("MV_setdata", "Order", "amount=1", "x");
  EXPECT_EQ("SUCC", Pay()) << "after MV_init";
}

// --- Network data is not trusted ---

TEST_F(PaymentTest, ATableNameThatLeavesTheModuleDirectoryIsRefused) {
  const fs::path outside = ModuleDir().parent_path();
  fs::remove(outside / "escape.dll");
  for (const char* name : {"../escape.dll", "..\\escape.dll", "sub/escape.dll", "C:escape.dll", "..", "COM1", "aux.dll",
                           "NUL", "Lpt9.log. "}) {
    ASSERT_TRUE(Configure(std::string("--bad-name\n") + name));
    EXPECT_EQ("FAIL", Pay(false)) << name;
    EXPECT_EQ("P003", Call("MV_getdata", "res_cd")) << name;
    EXPECT_EQ(kTableOnly, Requested()) << name << ": the run stops before any fetch";
    EXPECT_EQ(Names{}, DirNames()) << name;
    EXPECT_FALSE(fs::exists(outside / "escape.dll")) << name;
    Call("MV_clean");
    EXPECT_FALSE(fs::exists(Installed("MirovanVer.tbl"))) << name;
  }
  ExpectPortsUntouched();
}

TEST_F(PaymentTest, HttpsChecksTheGatewayCertificate) {
  for (const char* identity : {"selfsigned", "wrongname"}) {
    ASSERT_TRUE(Configure(std::string("--use-identity\n") + identity));
    Call("MV_init", product_.c_str());
    SetPayment("localhost", kProductionAddr);
    EXPECT_EQ("FAIL", Call("MV_start")) << identity;
    EXPECT_EQ("P003", Call("MV_getdata", "res_cd")) << identity;
    EXPECT_EQ(Names{}, Requested()) << identity << ": no request over an untrusted connection";
    EXPECT_EQ(Names{}, DirNames()) << identity;
    Call("MV_clean");
  }
  ASSERT_TRUE(Configure("--redirect\nMVmainUI70.dll=https://localhost:18443/plugin/file/MVmainUI70.dll?redirected=1"));
  Call("MV_init", product_.c_str());
  SetPayment("localhost", kProductionAddr);
  EXPECT_EQ("SUCC", Call("MV_start")) << "a certificate from the trusted test CA";
  EXPECT_EQ((Names{"MirovanVer.tbl", kControl, kMain, "MVmainUI70.dll?redirected=1"}), Requested())
      << "a redirect that stays on https is followed";
  EXPECT_EQ(Sample(kMain), ReadFile(Installed(kMain)));
  Call("MV_clean");
}

// --- A hostile or broken gateway ---

// Every case ends the run with "FAIL" and P003 within a bounded time, leaves the installed module
// byte for byte as it was and no compressed or temporary file, and MV_clean records nothing.
TEST_F(PaymentTest, AHostileGatewayNeitherHangsNorHalfInstalls) {
  const Names table = kTableOnly;
  const Names modules = {"MirovanVer.tbl", kControl, kMain};
  const std::string toHttp = "--redirect\nMVmainUI70.dll=http://127.0.0.1:18080/plugin/file/MVmainUI70.dll?redirected=1";
  struct Case {
    std::string switches;
    Names requested;
    const char* gwUrl = "test";
    const char* updateAddr = kTestGatewayAddr;
  };
  const Case cases[] = {
      {"--stall\nMirovanVer.tbl", table},              // accepts and never answers
      {"--trickle\nMVmainUI70.dll", modules},           // ten bytes a second
      {"--bad-status\nMirovanVer.tbl=000 Zero", table},
      {"--bad-status\nMVmainUI70.dll=abc Letters", modules},
      {"--bad-status\nMVmainUI70.dll=600 Beyond", modules},
      {"--endless\nMVmainUI70.dll", modules},           // cut at the body limit
      {"--bomb\nMVmainUI70.dll", modules},              // cut at the unpacked limit
      {toHttp, modules, "localhost", kProductionAddr},  // https never goes on over http
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.switches);
    for (const fs::directory_entry& e : fs::directory_iterator(ModuleDir()))
      if (e.path().filename() != "temp") fs::remove_all(e.path());
    WriteFile(Installed(kMain), "old main module");
    ASSERT_TRUE(Configure(c.switches));
    Call("MV_init", product_.c_str());
    SetPayment(c.gwUrl, c.updateAddr);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ("FAIL", Call("MV_start"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ("P003", Call("MV_getdata", "res_cd"));
    EXPECT_EQ(c.requested, Requested());
    EXPECT_EQ("old main module", ReadFile(Installed(kMain)));
    EXPECT_EQ(c.requested == table ? Names{kMain} : (Names{kControl, kMain}), DirNames());
    Call("MV_clean");
    EXPECT_FALSE(fs::exists(Installed("MirovanVer.tbl")));
    EXPECT_TRUE(fs::is_empty(ModuleDir() / "temp"));
  }
}

TEST_F(PaymentTest, ASlowBodyThatKeepsMovingArrives) {
  ASSERT_TRUE(Configure("--slow\nMVmainUI70.dll\n--slow-ms\n400"));  // longer than one 2-second window
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ("SUCC", Pay());
  EXPECT_GT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(kAll, Requested());
  EXPECT_EQ(Sample(kMain), ReadFile(Installed(kMain)));
}

// --- Many processes, one module directory ---

// Payments in other processes with this test's module directory (payment-demo: the plug-in in a
// test browser of its own), all started at once; and a process that keeps a module loaded.
class OtherProcesses {
 public:
  explicit OtherProcesses(const std::string& product) : product_(product) { fs::create_directories(kFolder); }
  ~OtherProcesses() {
    KillAll();
    if (holder_ != 0) OtherProcess_Kill(holder_);
  }
  void StartPayments(int count) {
    for (int i = 0; i < count; ++i) {
      running_.push_back(OtherProcess_Start({VEXO_PAYMENT_DEMO_PATH, VEXO_PLUGIN_PATH, "--product", product_, "--quiet"},
                                            Output(i).string()));
      EXPECT_NE(0, running_.back()) << "payment-demo did not start";
    }
  }
  // Exit statuses of all started so far (0: the payment paid), once they have ended.
  std::vector<int> WaitAll() {
    std::vector<int> statuses;
    for (intptr_t p : running_) statuses.push_back(OtherProcess_Wait(p, 120000));
    running_.clear();
    return statuses;
  }
  void KillAll() {
    for (intptr_t p : running_) OtherProcess_Kill(p);
    running_.clear();
  }
  // Loads library in a process of its own until StopHolding; true once it is loaded.
  bool Hold(const fs::path& library) {
    fs::remove(kFolder / "stop-holding");
    holder_ = OtherProcess_Start({VEXO_HOLD_LIBRARY_PATH, library.string(), (kFolder / "stop-holding").string()},
                                 (kFolder / "holder.out").string());
    for (int i = 0; i < 300 && holder_ != 0; ++i) {
      if (ReadFile(kFolder / "holder.out").find("loaded") != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // The holder's exit status (0: it unloaded the module and ended normally).
  int StopHolding() {
    WriteFile(kFolder / "stop-holding", "");
    const int status = holder_ != 0 ? OtherProcess_Wait(holder_, 30000) : -1;
    holder_ = 0;
    return status;
  }
  static fs::path Output(int i) { return kFolder / ("payment-" + std::to_string(i) + ".out"); }

 private:
  static inline const fs::path kFolder = fs::absolute("other-processes");
  std::string product_;
  std::vector<intptr_t> running_;
  intptr_t holder_ = 0;
};

// The same module directory for payments in several processes during a release change: every
// payment pays, the files end as the release, the installed table is the release's, a process that
// waited fetches only the table, and nothing private to a process stays once one more payment ran.
// Files named as a run killed between unpacking and renaming names them (a process that has ended)
// are left at the start of each case: they are never installed, and they are removed.
TEST_F(PaymentTest, ProcessesThatShareTheModuleDirectory) {
  struct Case {
    const char* what;
    int payments;          // started in other processes at once
    std::string switches;  // the gateway's while they run
    bool killWhileFetching;  // killed once the gateway has been asked for the main module
    bool holdMain;           // the installed main module is kept loaded by another process meanwhile
  };
  const Case cases[] = {
      {"eight payments at once", 8, "--slow\nMVmainUI70.dll\n--slow-ms\n300", false, false},
      {"the lock holder killed", 1, "--stall\nMVmainUI70.dll", true, false},
      {"the main module held loaded", 1, "", false, true},
  };
  const std::string ended = ".4194999-";  // no process has that id: beyond Linux's, not a multiple of 4
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(Configure(""));
    ASSERT_EQ("SUCC", Pay()) << "the release before";
    const std::string tableBefore = ReadFile(Installed("MirovanVer.tbl"));
    // The new release: the main module changes (its listed version is its CRC).
    WriteFile(kGatewayFolder / kMain, ReadFile(kGatewayFolder / kMain) + c.what);
    WriteFile(Installed(kMain).string() + ended + "1.new", "half-written module");
    WriteFile(Installed(kMain).string() + ended + "2.gz", "part of a download");
    WriteFile((ModuleDir() / "temp" / "MirovanVer.tbl").string() + ended + "3.tmp", "[FILE_LIST]\nListCount=0\n");

    OtherProcesses others(product_);
    if (c.holdMain) {
      ASSERT_TRUE(others.Hold(Installed(kMain)));
    }
    ASSERT_TRUE(Configure(c.switches));
    others.StartPayments(c.payments);
    if (c.killWhileFetching) {
      Names seen;
      for (int i = 0; i < 200 && std::count(seen.begin(), seen.end(), kMain) == 0; ++i) {
        for (const std::string& name : Requested()) seen.push_back(name);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      ASSERT_EQ(1, std::count(seen.begin(), seen.end(), kMain)) << "the holder never got to the main module";
      // Meanwhile a payment that may wait only briefly fails and changes nothing.
      Command()->m_lockWaitMs = 300;
      Call("MV_init", product_.c_str());
      SetPayment();
      EXPECT_EQ("FAIL", Call("MV_start"));
      EXPECT_EQ("P003", Call("MV_getdata", "res_cd"));
      Call("MV_clean");
      EXPECT_EQ(Names{}, Requested()) << "nothing fetched";
      EXPECT_EQ(Sample(kMain), ReadFile(Installed(kMain)));
      EXPECT_EQ(tableBefore, ReadFile(Installed("MirovanVer.tbl")));
      Command()->m_lockWaitMs = UPDATE_LOCK_WAIT_MS;
      others.KillAll();
      ASSERT_TRUE(Configure(""));
    } else {
      EXPECT_EQ(std::vector<int>(c.payments, 0), others.WaitAll()) << "every payment paid";
      Names requested = Requested();
      EXPECT_EQ(1, std::count(requested.begin(), requested.end(), kMain)) << "fetched once, by the first";
      EXPECT_EQ(0, std::count(requested.begin(), requested.end(), kControl));
    }
    // One more payment here: at once, and it leaves the release.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ("SUCC", Pay());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_TRUE(InstalledTableIsTheGateways());
    EXPECT_EQ(ReadFile(kGatewayFolder / kMain), ReadFile(Installed(kMain)));
    EXPECT_EQ(Sample(kControl), ReadFile(Installed(kControl)));
    if (c.holdMain) {
      const Names names = DirNames();
      const auto aside = std::count_if(names.begin(), names.end(), [](const std::string& n) {
        return n.size() > 4 && n.compare(n.size() - 4, 4, ".old") == 0;
      });
      EXPECT_EQ(kLoadedModulesAreMovedAside ? 1 : 0, aside) << "the module in use moved aside";
      EXPECT_EQ(0, others.StopHolding()) << "the holder is unharmed";
      EXPECT_EQ("SUCC", Pay()) << "a later payment removes the module moved aside";
    }
    EXPECT_EQ((Names{kControl, kMain, "MirovanVer.tbl"}), DirNames()) << "nothing private left";
    EXPECT_EQ(Names{CURRENT_TABLE_NAME}, TempNames());
    ASSERT_FALSE(HasFailure());
    EmptyModuleDir();
    WriteFile(kGatewayFolder / kMain, Sample(kMain));
  }

  // Two command objects in this process (two <embed>s of one page) as two processes: each fetches a
  // table of its own, and the first, whose release the second has replaced since, installs nothing.
  NPP secondInstance = browser.NewInstance();
  NPObject* second = secondInstance != nullptr ? browser.ScriptableObject(secondInstance) : nullptr;
  ASSERT_NE(nullptr, second);
  ASSERT_TRUE(Configure(""));
  Call("MV_init", product_.c_str());
  SetPayment();
  EXPECT_EQ("SUCC", Call("MV_start"));
  WriteFile(kGatewayFolder / kMain, Sample(kMain) + "second object");
  ASSERT_TRUE(Configure(""));
  std::swap(object, second);
  EXPECT_EQ("SUCC", Pay(false));
  std::swap(object, second);
  Call("MV_clean");
  EXPECT_FALSE(fs::exists(Installed("MirovanVer.tbl"))) << "the first object's table describes files replaced since";
  std::swap(object, second);
  Call("MV_clean");
  std::swap(object, second);
  EXPECT_TRUE(InstalledTableIsTheGateways()) << "the second object's table";
  browser.funcs().releaseobject(second);
}

}  // namespace
