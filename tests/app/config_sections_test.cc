// proxyconfig.xml's places: the top level, <Controller> sections and the
// <Cloud> section, and the start-up checks of the controllers and the
// cloud settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/config_file.h"
#include "app/config_params.h"
#include "vxb/common/runtime/error.h"

namespace {

using Zorbel::ConfigParams;
using Zorbel::ControllerParams;

// Reads Document as the program does, the console echo kept in Echo.
ConfigParams Read(const std::string& Document, std::string* Echo = nullptr) {
  // The reader prints each setting it accepts to stdout, so the output is captured to keep the
  // test log clean and to let cases check the echo. A failed parse counts as a test failure, but
  // the partly filled params are still returned.
  ConfigParams c;
  ::testing::internal::CaptureStdout();
  const bool ok = Zorbel::ReadConfigurationText(Document, c);
  const std::string echo = ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(ok) << Document;
  if (Echo != nullptr) *Echo = echo;
  return c;
}

// The start-up check's verdict: "" when it passes, else the message.
std::string Refusal(const ConfigParams& c) {
  // CheckConfiguration only writes the parsed speed into rate, and that value is not looked at
  // here.
  VXB::SerialPort::BaudRates rate = VXB::SerialPort::BAUDRATE_INVALID;
  if (Zorbel::CheckConfiguration(c, rate)) return "";
  // Every refusal is expected to be a parameter error; its Context carries the message text that
  // the cases compare.
  EXPECT_EQ(VXB::Error::GetLastError()->Error, VXB::Error::IO_PARAM_ERROR);
  return VXB::Error::GetLastError()->Context;
}

// Adds the XML declaration and the <config> root, so each case lists only the elements inside the
// root.
std::string InConfig(const std::string& Elements) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config>" + Elements + "</config>\n";
}

// The Windows package's file as shops have it: one controller, no names.
constexpr const char* OLD_FILE = R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- Zorbel's settings. Edit, save, then restart the service (or zorbel.exe test). -->
<config>
  <!-- The fiscal controller's port: COM1, COM3, ... (or just 1, 3, ...). -->
  <SerialPort>COM1</SerialPort>
  <BaudRate>9600</BaudRate>
  <HttpPort>8080</HttpPort>
  <DebugLevel>0</DebugLevel>
  <AutomaticStart>s</AutomaticStart>
  <ServiceName>Vardex Zorbel</ServiceName>
  <ServiceDescription>Conversor de HTTP a protocolo empaquetado Vardex</ServiceDescription>
  <AllowedClients>127.0.0.1</AllowedClients>
</config>
)";

// The walk's deliveries as "place:name=text;" in order.
std::string Events(std::string_view Document) {
  // Indexed by the ConfigSection value, which assumes the enum counts 0, 1 and 2 in exactly this
  // order.
  constexpr const char* PLACES[] = {"top", "controller", "cloud"};
  std::string events;
  // Each delivery appends one entry; a section start comes with an empty name and text, as the
  // expected strings below show.
  EXPECT_TRUE(Zorbel::ForEachConfigElementIn(
      Document, [&](Zorbel::ConfigSection s, std::string_view n, std::string_view t) {
        events += std::string(PLACES[static_cast<int>(s)]) + ":" + std::string(n) + "=" +
                  std::string(t) + ";";
      }));
  return events;
}

TEST(ConfigSectionsTest, TheWalkAnnouncesSectionsBeforeTheirElements) {
  // <X><Y> inside a Controller and <B> inside the unknown <Foo> are never delivered, the
  // self-closing <Cloud/> and <Controller/> are still announced, and D after the sections counts
  // as top level again.
  EXPECT_EQ(Events("<c><A>1</A><Controller><Name>n</Name><X><Y>2</Y></X></Controller><Cloud/>"
                   "<Foo><B>3</B></Foo><Controller/><D>4</D></c>"),
            "top:A=1;controller:=;controller:Name=n;cloud:=;controller:=;top:D=4;");
  // A document that is one element of text is a top-level setting, as ever.
  EXPECT_EQ(Events("<SerialPort>COM4</SerialPort>"), "top:SerialPort=COM4;");
  // The root's own name does not matter, even a section's.
  EXPECT_EQ(Events("<Controller><SerialPort>COM4</SerialPort></Controller>"),
            "top:SerialPort=COM4;");
}

// A file with no sections keeps its controller in the top-level fields; AllControllers makes it
// the single controller, named principal, with the file's port and speed.
TEST(ConfigSectionsTest, AnOldFileIsTheFirstControllerAsBefore) {
  std::string echo;
  const ConfigParams c = Read(OLD_FILE, &echo);
  EXPECT_EQ(c.SerialPortName, "COM1");
  EXPECT_EQ(c.HTTPPort, 8080u);
  EXPECT_EQ(c.AllowedClients, "127.0.0.1");
  // Controllers holds only <Controller> sections, so the top-level controller never appears in it.
  EXPECT_TRUE(c.Controllers.empty());
  EXPECT_FALSE(c.Cloud.Present);
  EXPECT_EQ(Refusal(c), "");
  const std::vector<ControllerParams> all = Zorbel::AllControllers(c);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].Name, "principal");
  EXPECT_EQ(all[0].SerialPortName, "COM1");
  EXPECT_EQ(all[0].IntendedBauds, 9600.0);
  // The echo is compared exactly, so any change to a label or its order breaks this case. HttpPort
  // is echoed under the label HTTPPort.
  EXPECT_EQ(echo,
            "SerialPort [COM1]\nBaudRate [9600]\nHTTPPort [8080]\nDebugLevel [0]\n"
            "AutomaticStart [s]\nServiceName [Vardex Zorbel]\n"
            "ServideDescription [Conversor de HTTP a protocolo empaquetado Vardex]\n"
            "AllowedClients [127.0.0.1]\n");
}

TEST(ConfigSectionsTest, ControllersInFileOrderWithDefaultSpeed) {
  std::string echo;
  // The top-level ControllerName, SerialPort and BaudRate make the first controller. Section and
  // element names match in any letter case, and values are trimmed. The Unknown element is
  // dropped, and the empty <Controller/> still counts as a controller.
  const ConfigParams c =
      Read(InConfig("<ControllerName>caja-1</ControllerName>"
                    "<SerialPort>COM1</SerialPort><BaudRate>19200</BaudRate>"
                    "<controller><NAME> caja_2 </NAME><SerialPort>COM2</SerialPort>"
                    "<Unknown>x</Unknown></controller>"
                    "<Controller><SerialPort>/dev/ttyUSB0</SerialPort>"
                    "<BaudRate>115200</BaudRate><Name>Caja3</Name></Controller>"
                    "<Controller/>"),
           &echo);
  const std::vector<ControllerParams> all = Zorbel::AllControllers(c);
  const struct {
    const char* Name;
    const char* Port;
    double Bauds;
  } expected[] = {{"caja-1", "COM1", 19200.0},
                  {"caja_2", "COM2", 9600.0},
                  {"Caja3", "/dev/ttyUSB0", 115200.0},
                  {"", "", 9600.0}};
  // Four controllers: the top-level one plus three sections. The ones with no BaudRate get 9600,
  // and the empty section keeps an empty name and port.
  ASSERT_EQ(all.size(), std::size(expected));
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i].Name, expected[i].Name) << i;
    EXPECT_EQ(all[i].SerialPortName, expected[i].Port) << i;
    EXPECT_EQ(all[i].IntendedBauds, expected[i].Bauds) << i;
  }
  // Reading the sections leaves the top-level fields as the first controller set them.
  EXPECT_EQ(c.SerialPortName, "COM1");
  EXPECT_EQ(c.IntendedBauds, 19200.0);
  // Section settings are echoed with their section's number, starting from 1. The substring stops
  // after the third section's port, because its BaudRate and Name are echoed after that.
  EXPECT_NE(echo.find("ControllerName [caja-1]\nSerialPort [COM1]\nBaudRate [19200]\n"
                      "Controller 1 Name [caja_2]\nController 1 SerialPort [COM2]\n"
                      "Controller 2 SerialPort [/dev/ttyUSB0]\n"),
            std::string::npos)
      << echo;
  // Unknown elements are ignored with no echo at all.
  EXPECT_EQ(echo.find("Unknown"), std::string::npos) << echo;
  // The empty <Controller/> is the third section and is refused by name.
  EXPECT_EQ(Refusal(c), "Controller 3: se debe configurar Name");
}

// What a document leaves of the settings that a nested element could
// wrongly change.
struct Leak {
  const char* Elements;  // inside <config>
  const char* Port;      // the top-level SerialPort
  unsigned Http;
  // The count of recorded <Controller> sections.
  unsigned Controllers;
  const char* FirstPort;  // the first <Controller>'s port
  // Whether a <Cloud> section was recorded.
  bool Cloud;
  const char* Password;
};

// Elements are read only directly under <config> or directly under a top-level <Controller> or
// <Cloud>. Deeper ones are ignored, including sections nested inside other elements, and cloud
// settings placed at the top level are ignored too. HttpPort reads 80 whenever the top level does
// not set it.
TEST(ConfigSectionsTest, NestedElementsNeverReachAnotherPlace) {
  const Leak cases[] = {
      {"<Controller><Name>b</Name><SerialPort>COM2</SerialPort><HttpPort>1</HttpPort>"
       "</Controller>",
       "", 80, 1, "COM2", false, ""},
      {"<Cloud><Password>secreto</Password><SerialPort>COM9</SerialPort>"
       "<HttpPort>2</HttpPort></Cloud>",
       "", 80, 0, "", true, "secreto"},
      {"<Password>secreto</Password><Broker>mqtts://x</Broker>", "", 80, 0, "", false, ""},
      {"<Foo><SerialPort>COM5</SerialPort><HttpPort>3</HttpPort></Foo>", "", 80, 0, "", false, ""},
      {"<outer><inner><HttpPort>8080</HttpPort></inner></outer>", "", 80, 0, "", false, ""},
      {"<Foo><Controller><Name>x</Name><SerialPort>COM4</SerialPort></Controller>"
       "<Cloud><Password>p</Password></Cloud></Foo>",
       "", 80, 0, "", false, ""},
      {"<Controller><Name>a</Name><Port><SerialPort>COM7</SerialPort></Port>"
       "<Cloud><Password>p</Password></Cloud><Controller><SerialPort>COM8</SerialPort>"
       "</Controller></Controller>",
       "", 80, 1, "", false, ""},
      {"<Name>top</Name><SerialPort>COM1</SerialPort>", "COM1", 80, 0, "", false, ""},
      {"<CLOUD><password>p</password></CLOUD><HttpPort>81</HttpPort>", "", 81, 0, "", true, "p"},
  };
  for (const Leak& k : cases) {
    const ConfigParams c = Read(InConfig(k.Elements));
    EXPECT_EQ(c.SerialPortName, k.Port) << k.Elements;
    EXPECT_EQ(c.HTTPPort, k.Http) << k.Elements;
    // ASSERT stops this case on a count mismatch before Controllers[0] is read.
    ASSERT_EQ(c.Controllers.size(), k.Controllers) << k.Elements;
    if (k.Controllers > 0) {
      EXPECT_EQ(c.Controllers[0].SerialPortName, k.FirstPort) << k.Elements;
    }
    EXPECT_EQ(c.Cloud.Present, k.Cloud) << k.Elements;
    EXPECT_EQ(c.Cloud.Password, k.Password) << k.Elements;
  }
}

TEST(ConfigSectionsTest, ControllerRefusalsNameTheController) {
  // The device path the platform gives to port 1, so naming that path in a section must clash with
  // the top-level COM1.
  const std::string com1_device(VXB::SerialPort::DevicePathForPort(1).c_str());
  // Sections c2 to c65 on COM2 to COM65. With the top-level controller this makes 65, one over the
  // limit of 64. The last case cuts off the final section, leaving exactly 64, which passes.
  const std::string many_controllers = [] {
    std::string s;
    for (int i = 2; i <= 65; ++i) {
      s += "<Controller><Name>c" + std::to_string(i) + "</Name><SerialPort>COM" +
           std::to_string(i) + "</SerialPort></Controller>";
    }
    return s;
  }();
  const struct {
    std::string Elements;  // after <SerialPort>COM1</SerialPort>
    std::string Message;   // "" passes
  } cases[] = {
      {"<ControllerName>caja 1</ControllerName>", "Nombre de controlador inv\xA0lido: \"caja 1\""},
      {"<ControllerName>   </ControllerName>", "Nombre de controlador inv\xA0lido: \"\""},
      {"<ControllerName>" + std::string(33, 'a') + "</ControllerName>",
       "Nombre de controlador inv\xA0lido: \"" + std::string(33, 'a') + "\""},
      {"<ControllerName>" + std::string(32, 'a') + "</ControllerName>", ""},
      {"<ControllerName>fiscal.json</ControllerName>",
       "Nombre de controlador inv\xA0lido: \"fiscal.json\""},
      {"<ControllerName>Metrics</ControllerName>", "Nombre de controlador reservado: \"Metrics\""},
      {"<Controller><Name>commands</Name><SerialPort>COM2</SerialPort></Controller>",
       "Nombre de controlador reservado: \"commands\""},
      {"<Controller><SerialPort>COM2</SerialPort></Controller>",
       "Controller 1: se debe configurar Name"},
      {"<Controller><Name>b</Name><SerialPort>COM2</SerialPort></Controller>"
       "<Controller><SerialPort>COM3</SerialPort></Controller>",
       "Controller 2: se debe configurar Name"},
      {"<Controller><Name>caja/2</Name><SerialPort>COM2</SerialPort></Controller>",
       "Nombre de controlador inv\xA0lido: \"caja/2\""},
      {"<Controller><Name>caj\xC3\xA1</Name><SerialPort>COM2</SerialPort></Controller>",
       "Nombre de controlador inv\xA0lido: \"caj\xA0\""},
      {"<Controller><Name>b</Name></Controller>",
       "Controlador \"b\": se debe configurar el nombre del puerto serie"},
      {"<Controller><Name>b</Name><SerialPort>COM2</SerialPort><BaudRate>9601</BaudRate>"
       "</Controller>",
       "Controlador \"b\": velocidad 9601.000000 no es v\xA0lida"},
      {"<Controller><Name>b</Name><SerialPort>COM2</SerialPort><BaudRate>x</BaudRate>"
       "</Controller>",
       "Controlador \"b\": velocidad 0.000000 no es v\xA0lida"},
      {"<Controller><Name>PRINCIPAL</Name><SerialPort>COM2</SerialPort></Controller>",
       "Nombre de controlador repetido: \"principal\" y \"PRINCIPAL\""},
      {"<Controller><Name>Caja1</Name><SerialPort>COM2</SerialPort></Controller>"
       "<Controller><Name>cAJA1</Name><SerialPort>COM3</SerialPort></Controller>",
       "Nombre de controlador repetido: \"Caja1\" y \"cAJA1\""},
      {"<Controller><Name>b</Name><SerialPort>1</SerialPort></Controller>",
       "Controladores \"principal\" y \"b\" en el mismo puerto serie: \"COM1\" y \"1\""},
      {"<Controller><Name>b</Name><SerialPort>" + com1_device + "</SerialPort></Controller>",
       "Controladores \"principal\" y \"b\" en el mismo puerto serie: \"COM1\" y \"" + com1_device +
           "\""},
      {"<Controller><Name>b</Name><SerialPort>com3</SerialPort></Controller>"
       "<Controller><Name>c</Name><SerialPort>\\\\.\\COM3</SerialPort></Controller>",
       "Controladores \"b\" y \"c\" en el mismo puerto serie: \"com3\" y \"\\\\.\\COM3\""},
      {"<Controller><Name>b</Name><SerialPort>COM2</SerialPort></Controller>"
       "<Controller><Name>c</Name><SerialPort>COM12</SerialPort><BaudRate>115200</BaudRate>"
       "</Controller>",
       ""},
      {many_controllers, "Demasiados controladores: 65 (m\xA0ximo 64)"},
      {many_controllers.substr(0, many_controllers.rfind("<Controller>")), ""},
  };
  // Each case starts with a top-level COM1 controller, which has the default name principal when
  // no ControllerName is given.
  for (const auto& k : cases) {
    const ConfigParams c = Read(InConfig("<SerialPort>COM1</SerialPort>" + k.Elements));
    EXPECT_EQ(Refusal(c), k.Message) << k.Elements;
  }
}

// Checks of the top-level settings run before any section check: a bad top-level speed is reported
// ahead of the nameless section, and a file with sections still needs a top-level SerialPort.
TEST(ConfigSectionsTest, TopLevelChecksComeFirstWithTheirOwnMessages) {
  const ConfigParams c =
      Read(InConfig("<BaudRate>9601</BaudRate><SerialPort>COM1</SerialPort>"
                    "<Controller><SerialPort>COM2</SerialPort></Controller>"));
  EXPECT_EQ(Refusal(c), "Velocidad 9601.000000 no es v\xA0lida");
  const ConfigParams d =
      Read(InConfig("<Controller><Name>b</Name><SerialPort>COM2</SerialPort>"
                    "</Controller>"));
  EXPECT_EQ(Refusal(d), "Se debe configurar el nombre del puerto serie");
}

// Each pair is tried both ways, so SameSerialPort must give the same answer in either order.
TEST(ConfigSectionsTest, PortNamesThatOpenTheSameDevice) {
  // Where port 1's device path is not /dev/ttyS0, paths that differ only in letter case count as
  // the same port. Elsewhere they must match exactly.
  const bool windows = std::string(VXB::SerialPort::DevicePathForPort(1).c_str()) != "/dev/ttyS0";
  const struct {
    const char* a;
    const char* b;
    bool Same;
  } cases[] = {
      {"COM3", "3", true},
      {"com3", "COM3", true},
      {"\\\\.\\COM3", "3", true},
      {"COM3", "COM4", false},
      {"COM03", "3", true},
      {"", "", false},
      {"/dev/ttyUSB0", "/dev/ttyUSB0", true},
      {"/dev/ttyUSB0", "/dev/ttyUSB1", false},
      {"/dev/ttyUSB0", "/dev/ttyusb0", windows},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(Zorbel::SameSerialPort(k.a, k.b), k.Same) << k.a << " " << k.b;
    EXPECT_EQ(Zorbel::SameSerialPort(k.b, k.a), k.Same) << k.b << " " << k.a;
  }
}

// With no <Cloud> section the defaults are still set: 60 seconds of keep-alive, 30 seconds of
// maximum command age, and an empty AllowPlainText.
TEST(ConfigSectionsTest, CloudDefaultsAndTexts) {
  const Zorbel::CloudParams none = Read(InConfig("<SerialPort>COM1</SerialPort>")).Cloud;
  EXPECT_FALSE(none.Present);
  EXPECT_EQ(none.KeepAlive, 60u);
  EXPECT_EQ(none.MaxCommandAge, 30u);
  EXPECT_EQ(none.AllowPlainText, "");

  std::string echo;
  // Texts are trimmed and XML entities such as &amp; are decoded. The echo prints the password as
  // four asterisks and never shows any of its text.
  const ConfigParams c = Read(InConfig("<SerialPort>COM1</SerialPort><Cloud>"
                                       "<Broker> mqtts://broker.example:8883 </Broker>"
                                       "<ClientId>caja-1</ClientId><Username>u</Username>"
                                       "<Password>s3cr&amp;t</Password><CAFile>/etc/ca.pem</CAFile>"
                                       "<CertFile>c.pem</CertFile><KeyFile>k.pem</KeyFile>"
                                       "<TopicPrefix>tienda/1</TopicPrefix></Cloud>"),
                              &echo);
  const Zorbel::CloudParams& k = c.Cloud;
  EXPECT_TRUE(k.Present);
  EXPECT_EQ(k.Broker, "mqtts://broker.example:8883");
  EXPECT_EQ(k.ClientId, "caja-1");
  EXPECT_EQ(k.Username, "u");
  EXPECT_EQ(k.Password, "s3cr&t");
  EXPECT_EQ(k.CAFile, "/etc/ca.pem");
  EXPECT_EQ(k.CertFile, "c.pem");
  EXPECT_EQ(k.KeyFile, "k.pem");
  EXPECT_EQ(k.TopicPrefix, "tienda/1");
  EXPECT_EQ(k.KeepAlive, 60u);
  EXPECT_EQ(k.MaxCommandAge, 30u);
  EXPECT_EQ(Refusal(c), "");
  // The link's record: the same texts, the bridge's service name.
  const Zorbel::Cloud::Settings s = Zorbel::CloudSettings(c);
  const Zorbel::Cloud::Settings link_defaults;
  EXPECT_EQ(s.Broker, k.Broker);
  EXPECT_EQ(s.ClientId, k.ClientId);
  EXPECT_EQ(s.Username, k.Username);
  EXPECT_EQ(s.Password, k.Password);
  EXPECT_EQ(s.CAFile, k.CAFile);
  EXPECT_EQ(s.CertFile, k.CertFile);
  EXPECT_EQ(s.KeyFile, k.KeyFile);
  EXPECT_EQ(s.TopicPrefix, k.TopicPrefix);
  EXPECT_EQ(s.KeepAlive, link_defaults.KeepAlive);
  EXPECT_EQ(s.MaxCommandAge, link_defaults.MaxCommandAge);
  EXPECT_EQ(s.ServiceName, "Vardex Zorbel");
  EXPECT_EQ(s.ReconnectMaxMs, link_defaults.ReconnectMaxMs);
  EXPECT_NE(echo.find("Cloud Broker [mqtts://broker.example:8883]\n"), std::string::npos) << echo;
  EXPECT_NE(echo.find("Cloud Password [****]\n"), std::string::npos) << echo;
  EXPECT_EQ(echo.find("s3cr"), std::string::npos) << echo;
}

TEST(ConfigSectionsTest, CloudNumbersAndOneSection) {
  // KeepAlive must be 5 to 65535 seconds and MaxCommandAge 1 to 3600, both ends allowed. Text that
  // is not a number reads as 0. Values out of range are still stored as given for the check to
  // refuse, and AllowPlainText is kept trimmed but otherwise unchanged.
  const struct {
    const char* Elements;  // inside <Cloud>
    unsigned KeepAlive;
    unsigned MaxAge;
    const char* Plain;    // AllowPlainText as given
    const char* Message;  // "" passes
  } cases[] = {
      {"<KeepAlive> 120 </KeepAlive><MaxCommandAge>5</MaxCommandAge>", 120, 5, "", ""},
      {"<KeepAlive>65535</KeepAlive><MaxCommandAge>3600</MaxCommandAge>", 65535, 3600, "", ""},
      {"<KeepAlive>5</KeepAlive><MaxCommandAge>1</MaxCommandAge>", 5, 1, "", ""},
      {"<KeepAlive>4</KeepAlive>", 4, 30, "", "KeepAlive 4 no es v\xA0lido (5 a 65535 segundos)"},
      {"<KeepAlive>x</KeepAlive>", 0, 30, "", "KeepAlive 0 no es v\xA0lido (5 a 65535 segundos)"},
      {"<KeepAlive>65536</KeepAlive>", 65536, 30, "",
       "KeepAlive 65536 no es v\xA0lido (5 a 65535 segundos)"},
      {"<MaxCommandAge>0</MaxCommandAge>", 60, 0, "",
       "MaxCommandAge 0 no es v\xA0lido (1 a 3600 segundos)"},
      {"<MaxCommandAge>3601</MaxCommandAge>", 60, 3601, "",
       "MaxCommandAge 3601 no es v\xA0lido (1 a 3600 segundos)"},
      {"<AllowPlainText> Si </AllowPlainText>", 60, 30, "Si", ""},
  };
  for (const auto& k : cases) {
    const ConfigParams c = Read(
        InConfig(std::string("<SerialPort>COM1</SerialPort><Cloud>") + k.Elements + "</Cloud>"));
    EXPECT_EQ(c.Cloud.KeepAlive, k.KeepAlive) << k.Elements;
    EXPECT_EQ(c.Cloud.MaxCommandAge, k.MaxAge) << k.Elements;
    EXPECT_EQ(c.Cloud.AllowPlainText, k.Plain) << k.Elements;
    EXPECT_EQ(Refusal(c), k.Message) << k.Elements;
    // The link's own check says the same of the numbers.
    Zorbel::Cloud::Settings s = Zorbel::CloudSettings(c);
    s.Broker = "mqtt://127.0.0.1";
    s.TopicPrefix = "zorbel/t";
    if (std::string(k.Message).empty()) {
      EXPECT_TRUE(Zorbel::Cloud::CheckSettings(s)) << VXB::Error::GetLastError()->Context;
    } else {
      EXPECT_FALSE(Zorbel::Cloud::CheckSettings(s));
      EXPECT_STREQ(VXB::Error::GetLastError()->Context, k.Message);
    }
  }
  // Two <Cloud> sections, empty or not, are both counted in Sections, and start-up refuses the
  // configuration because of the repeat.
  for (const char* twice :
       {"<Cloud><Broker>a</Broker></Cloud><Cloud><Broker>b</Broker></Cloud>", "<Cloud/><Cloud/>"}) {
    const ConfigParams c = Read(InConfig(std::string("<SerialPort>COM1</SerialPort>") + twice));
    EXPECT_EQ(c.Cloud.Sections, 2u) << twice;
    EXPECT_EQ(Refusal(c), "Cloud aparece m\xA0s de una vez") << twice;
  }
}

}  // namespace
