# Screen reader part of the speech subsystem: the dispatcher TTolkSRD and its
# drivers. The speech-dispatcher driver needs the speech-dispatcher platform
# layer; without it slot 1 stays empty.
list(APPEND TASTAVOX_SPEECH_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ScreenReaderDriver.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ScreenReaderDriverOrca.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TolkSRD.cpp
)
list(APPEND TASTAVOX_SPEECH_LIBS tastavox_platform_orca)
if(TARGET tastavox_platform_speechd AND TARGET tastavox_platform_brlapi)
    list(APPEND TASTAVOX_SPEECH_SOURCES ${CMAKE_CURRENT_LIST_DIR}/ScreenReaderDriverSpeechd.cpp)
    list(APPEND TASTAVOX_SPEECH_LIBS tastavox_platform_speechd tastavox_platform_brlapi)
    add_compile_definitions(TASTAVOX_SPEECHD_SCREENREADER)
else()
    message(WARNING "speech-dispatcher or BrlAPI platform layer missing: no speech-dispatcher screen reader driver")
endif()
