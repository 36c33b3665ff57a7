/* A check of the Windows MQTT libraries that scripts/build-windows-mqtt.sh
 * builds (static OpenSSL and libmosquitto for MinGW-w64), not of Zorbel:
 * run under Wine, it connects to a mosquitto broker with MQTT 5 over TLS
 * (the broker's certificate checked against a CA and the host name, a user
 * name and password), subscribes to a topic, publishes one request there
 * with a Response Topic and Correlation Data as MQTT 5 request/response
 * does, and reads it back with both properties intact. The network loop
 * runs in libmosquitto's own thread, as a long-running client's would.
 *
 *   windows-mqtt-probe HOST PORT CAFILE USER PASSWORD
 *
 * Exit status: 0 the round trip worked; 3 the broker refused the
 * connection (its reason code is printed); 2 usage; 1 any other failure.
 */
#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <openssl/crypto.h>
#include <stdatomic.h>
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

enum { kWaitMs = 15000, kStepMs = 20 };
enum { kRunning = 0, kPassed = 1, kRefused = 3, kFailed = -1 };

static const char kTopic[] = "zorbel/probe/request";
static const char kResponseTopic[] = "zorbel/probe/response";
static const char kPayload[] = "{\"ConsultarEstado\":{}}";
/* Binary on purpose: a zero byte and bytes above 0x7F must come back. */
static const unsigned char kCorrelation[] = {0x00, 0x01, 0x7F, 0x80, 0xFF, 0x5A};

struct probe {
  atomic_int state;
  atomic_int reason; /* CONNACK reason code when refused */
};

static void finish(struct probe* p, int state, const char* why) {
  int expected = kRunning;
  if (atomic_compare_exchange_strong(&p->state, &expected, state) && why != NULL) {
    fprintf(stderr, "windows-mqtt-probe: %s\n", why);
  }
}

static void on_connect(struct mosquitto* mosq, void* obj, int reason, int flags,
                       const mosquitto_property* props) {
  struct probe* p = obj;
  (void)flags;
  (void)props;
  if (reason != 0) {
    atomic_store(&p->reason, reason);
    finish(p, kRefused, NULL);
    return;
  }
  if (mosquitto_subscribe_v5(mosq, NULL, kTopic, 1, 0, NULL) != MOSQ_ERR_SUCCESS) {
    finish(p, kFailed, "subscribe could not be sent");
  }
}

static void on_subscribe(struct mosquitto* mosq, void* obj, int mid, int count, const int* granted,
                         const mosquitto_property* props) {
  struct probe* p = obj;
  mosquitto_property* out = NULL;
  (void)mid;
  (void)props;
  if (count != 1 || granted[0] > 2) {
    finish(p, kFailed, "the broker did not grant the subscription");
    return;
  }
  if (mosquitto_property_add_string(&out, MQTT_PROP_RESPONSE_TOPIC, kResponseTopic) ||
      mosquitto_property_add_binary(&out, MQTT_PROP_CORRELATION_DATA, kCorrelation,
                                    sizeof kCorrelation) ||
      mosquitto_publish_v5(mosq, NULL, kTopic, (int)strlen(kPayload), kPayload, 1, false, out) !=
          MOSQ_ERR_SUCCESS) {
    finish(p, kFailed, "publish could not be sent");
  }
  mosquitto_property_free_all(&out);
}

/* Whether a message is the one published, properties and all. */
static bool same_request(const struct mosquitto_message* msg, const mosquitto_property* props) {
  char* topic = NULL;
  void* data = NULL;
  uint16_t length = 0;
  bool same =
      strcmp(msg->topic, kTopic) == 0 && msg->payloadlen == (int)strlen(kPayload) &&
      memcmp(msg->payload, kPayload, strlen(kPayload)) == 0 &&
      mosquitto_property_read_string(props, MQTT_PROP_RESPONSE_TOPIC, &topic, false) &&
      strcmp(topic, kResponseTopic) == 0 &&
      mosquitto_property_read_binary(props, MQTT_PROP_CORRELATION_DATA, &data, &length, false) &&
      length == sizeof kCorrelation && memcmp(data, kCorrelation, length) == 0;
  free(topic);
  free(data);
  return same;
}

static void on_message(struct mosquitto* mosq, void* obj, const struct mosquitto_message* msg,
                       const mosquitto_property* props) {
  (void)mosq;
  if (same_request(msg, props)) {
    finish(obj, kPassed, NULL);
  } else {
    finish(obj, kFailed, "the message read back differs from the one published");
  }
}

static void on_disconnect(struct mosquitto* mosq, void* obj, int rc,
                          const mosquitto_property* props) {
  (void)mosq;
  (void)props;
  char why[160];
  snprintf(why, sizeof why, "disconnected before the round trip: %s", mosquitto_strerror(rc));
  finish(obj, kFailed, why);
}

/* A TLS failure (an untrusted certificate, say) is not a disconnection:
 * libmosquitto logs it and tries again, so its errors end the probe. */
static void on_log(struct mosquitto* mosq, void* obj, int level, const char* text) {
  (void)mosq;
  if (level == MOSQ_LOG_ERR) {
    finish(obj, kFailed, text);
  }
}

/* Waits for the callbacks to settle the outcome, at most kWaitMs. */
static int wait_outcome(struct probe* p) {
  for (int waited = 0; waited < kWaitMs; waited += kStepMs) {
    int state = atomic_load(&p->state);
    if (state != kRunning) {
      return state;
    }
    Sleep(kStepMs);
  }
  finish(p, kFailed, "no answer in time");
  return atomic_load(&p->state);
}

static int run(struct mosquitto* mosq, struct probe* p, char** argv) {
  int rc;
  mosquitto_connect_v5_callback_set(mosq, on_connect);
  mosquitto_subscribe_v5_callback_set(mosq, on_subscribe);
  mosquitto_message_v5_callback_set(mosq, on_message);
  mosquitto_disconnect_v5_callback_set(mosq, on_disconnect);
  mosquitto_log_callback_set(mosq, on_log);
  if ((rc = mosquitto_int_option(mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5)) ||
      (rc = mosquitto_username_pw_set(mosq, argv[4], argv[5])) ||
      (rc = mosquitto_tls_set(mosq, argv[3], NULL, NULL, NULL, NULL)) ||
      (rc = mosquitto_connect_bind_v5(mosq, argv[1], atoi(argv[2]), 30, NULL, NULL)) ||
      (rc = mosquitto_loop_start(mosq))) {
    fprintf(stderr, "windows-mqtt-probe: %s\n", mosquitto_strerror(rc));
    return 1;
  }
  int state = wait_outcome(p);
  mosquitto_disconnect(mosq);
  mosquitto_loop_stop(mosq, false);
  if (state == kRefused) {
    int reason = atomic_load(&p->reason);
    printf("windows-mqtt-probe: refused by the broker: reason %d (%s)\n", reason,
           mosquitto_reason_string(reason));
    return 3;
  }
  return state == kPassed ? 0 : 1;
}

int main(int argc, char** argv) {
  if (argc != 6) {
    fprintf(stderr, "usage: windows-mqtt-probe HOST PORT CAFILE USER PASSWORD\n");
    return 2;
  }
  int major, minor, revision;
  mosquitto_lib_version(&major, &minor, &revision);
  mosquitto_lib_init();
  struct probe p = {kRunning, 0};
  struct mosquitto* mosq = mosquitto_new("zorbel-windows-probe", true, &p);
  int code = mosq != NULL ? run(mosq, &p, argv) : 1;
  if (code == 0) {
    printf(
        "windows-mqtt-probe: libmosquitto %d.%d.%d with %s: MQTT 5 over TLS to %s:%s as %s, "
        "subscribed, published with Response Topic and Correlation Data, read back\n",
        major, minor, revision, OpenSSL_version(OPENSSL_VERSION), argv[1], argv[2], argv[4]);
  }
  mosquitto_destroy(mosq);
  mosquitto_lib_cleanup();
  return code;
}
