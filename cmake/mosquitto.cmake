# libmosquitto, the MQTT 5 client library of the cloud link (src/cloud).
# The link is optional: without the library everything else builds, and the
# program refuses a <Cloud> element at start (Zorbel::Cloud::Available()).
#
#   ZORBEL_MQTT         AUTO (default): with the library when it is found;
#                       ON: the configuration stops without it; OFF: never.
#   ZORBEL_MQTT_PREFIX  a folder with include/mosquitto.h and
#                       lib/libmosquitto_static.a, libssl.a and libcrypto.a
#                       (the Windows cross build's static libraries);
#                       empty: Debian's libmosquitto-dev through pkg-config
#                       (not in a cross build, where pkg-config answers for
#                       the host).
#
# Defines for src/cloud:
#   ZORBEL_MQTT_ENABLED  ON when the link is built with the library
#   zorbel::mosquitto    one interface target with the headers, libraries
#                        and definitions, whichever way they were found
set(ZORBEL_MQTT AUTO CACHE STRING "The cloud link over MQTT with libmosquitto: AUTO, ON or OFF")
set_property(CACHE ZORBEL_MQTT PROPERTY STRINGS AUTO ON OFF)
set(ZORBEL_MQTT_PREFIX "" CACHE PATH
    "Folder with include/mosquitto.h and lib/libmosquitto_static.a, libssl.a, libcrypto.a")

string(TOUPPER "${ZORBEL_MQTT}" zorbel_mqtt_mode)
if(NOT zorbel_mqtt_mode MATCHES "^(AUTO|ON|OFF)$")
  message(FATAL_ERROR "ZORBEL_MQTT is AUTO, ON or OFF, not \"${ZORBEL_MQTT}\"")
endif()

set(ZORBEL_MQTT_ENABLED OFF)
set(zorbel_mqtt_missing "")
if(NOT zorbel_mqtt_mode STREQUAL "OFF")
  add_library(zorbel::mosquitto INTERFACE IMPORTED)
  if(ZORBEL_MQTT_PREFIX)
    set(zorbel_mqtt_files include/mosquitto.h lib/libmosquitto_static.a lib/libssl.a
                          lib/libcrypto.a)
    foreach(file ${zorbel_mqtt_files})
      if(NOT EXISTS ${ZORBEL_MQTT_PREFIX}/${file})
        string(APPEND zorbel_mqtt_missing " ${ZORBEL_MQTT_PREFIX}/${file}")
      endif()
    endforeach()
    if(NOT zorbel_mqtt_missing)
      set(ZORBEL_MQTT_ENABLED ON)
      target_include_directories(zorbel::mosquitto INTERFACE ${ZORBEL_MQTT_PREFIX}/include)
      target_compile_definitions(zorbel::mosquitto INTERFACE LIBMOSQUITTO_STATIC)
      # Static libraries in the order they use each other, then what they
      # use of the system.
      target_link_libraries(zorbel::mosquitto INTERFACE
                            ${ZORBEL_MQTT_PREFIX}/lib/libmosquitto_static.a
                            ${ZORBEL_MQTT_PREFIX}/lib/libssl.a
                            ${ZORBEL_MQTT_PREFIX}/lib/libcrypto.a Threads::Threads)
      if(WIN32)
        target_link_libraries(zorbel::mosquitto INTERFACE ws2_32 crypt32)
      endif()
    endif()
  elseif(CMAKE_CROSSCOMPILING)
    set(zorbel_mqtt_missing " ZORBEL_MQTT_PREFIX (a cross build takes the library from there)")
  else()
    find_package(PkgConfig QUIET)
    if(PKG_CONFIG_FOUND)
      pkg_check_modules(ZORBEL_LIBMOSQUITTO QUIET IMPORTED_TARGET libmosquitto>=2.0)
    endif()
    if(ZORBEL_LIBMOSQUITTO_FOUND)
      set(ZORBEL_MQTT_ENABLED ON)
      target_link_libraries(zorbel::mosquitto INTERFACE PkgConfig::ZORBEL_LIBMOSQUITTO)
    else()
      set(zorbel_mqtt_missing " libmosquitto 2.0 or later through pkg-config (libmosquitto-dev)")
    endif()
  endif()
endif()

if(zorbel_mqtt_mode STREQUAL "ON" AND NOT ZORBEL_MQTT_ENABLED)
  message(FATAL_ERROR "ZORBEL_MQTT is ON, but the MQTT library is missing:${zorbel_mqtt_missing}. "
                      "Install it with `bash scripts/install-deps.sh`, set ZORBEL_MQTT_PREFIX, "
                      "or build without the cloud link: -DZORBEL_MQTT=OFF")
endif()
if(ZORBEL_MQTT_ENABLED)
  message(STATUS "Cloud link: with libmosquitto")
else()
  message(STATUS "Cloud link: without libmosquitto (a <Cloud> element is refused at start)")
endif()
