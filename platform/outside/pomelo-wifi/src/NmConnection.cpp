// Builds the connection settings of a join.
#include "NmConnection.h"

namespace pomelo {

namespace {

// Builds a libnm connection from a join plan, one setting object at a time: identity, wireless,
// security, then IPv4 and IPv6. Each setting is filled before it is added, and adding it passes
// its reference to the connection. Only the uuid string and the SSID bytes are therefore released
// here, and the finished connection belongs to the caller.
NMSetting* securitySetting(const JoinPlan& plan) {
    NMSetting* security = nm_setting_wireless_security_new();
    g_object_set(security, NM_SETTING_WIRELESS_SECURITY_KEY_MGMT, keyManagementOf(plan.security), nullptr);
    if (plan.security == Security::Wep) {
        // Key type "key" takes both forms of a WEP key: 5 or 13 characters, or 10 or 26 hexadecimal digits.
        g_object_set(security, NM_SETTING_WIRELESS_SECURITY_WEP_KEY_TYPE, NM_WEP_KEY_TYPE_KEY,
                     NM_SETTING_WIRELESS_SECURITY_WEP_TX_KEYIDX, 0u, nullptr);
        // Slot 0 has to match the transmit key index set above, since that index picks the key
        // used for sending.
        nm_setting_wireless_security_set_wep_key(NM_SETTING_WIRELESS_SECURITY(security), 0, plan.key.c_str());
    } else {
        g_object_set(security, NM_SETTING_WIRELESS_SECURITY_PSK, plan.key.c_str(), nullptr);
    }
    return security;
}

}  // namespace

NMConnection* makeConnection(const JoinPlan& plan) {
    NMConnection* connection = nm_simple_connection_new();

    char* uuid = nm_utils_uuid_generate();
    NMSetting* identity = nm_setting_connection_new();
    g_object_set(identity, NM_SETTING_CONNECTION_ID, plan.ssid.c_str(), NM_SETTING_CONNECTION_UUID, uuid,
                 NM_SETTING_CONNECTION_TYPE, NM_SETTING_WIRELESS_SETTING_NAME, nullptr);
    // g_object_set has copied the string into the setting, so this copy is done with.
    g_free(uuid);
    nm_connection_add_setting(connection, identity);

    // An SSID is a run of bytes, not a C string, so it is passed with its length.
    GBytes* ssid = g_bytes_new(plan.ssid.data(), plan.ssid.size());
    NMSetting* wireless = nm_setting_wireless_new();
    g_object_set(wireless, NM_SETTING_WIRELESS_SSID, ssid, NM_SETTING_WIRELESS_MODE,
                 NM_SETTING_WIRELESS_MODE_INFRA, nullptr);
    g_bytes_unref(ssid);
    nm_connection_add_setting(connection, wireless);

    // An open network is expressed by the absence of a security setting, so none is added.
    if (plan.security != Security::Open) nm_connection_add_setting(connection, securitySetting(plan));

    NMSetting* ip4 = nm_setting_ip4_config_new();
    g_object_set(ip4, NM_SETTING_IP_CONFIG_METHOD, NM_SETTING_IP4_CONFIG_METHOD_AUTO, nullptr);
    nm_connection_add_setting(connection, ip4);
    NMSetting* ip6 = nm_setting_ip6_config_new();
    g_object_set(ip6, NM_SETTING_IP_CONFIG_METHOD, NM_SETTING_IP6_CONFIG_METHOD_AUTO, nullptr);
    nm_connection_add_setting(connection, ip6);
    return connection;
}

}  // namespace pomelo
