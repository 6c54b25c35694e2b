# Voices: the speech facade and its two engines.

list(APPEND TASTAVOX_SPEECH_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/SapiBasics.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Sapi5_1.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Sapi5_4.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ZkSpeech.cpp
)
list(APPEND TASTAVOX_SPEECH_LIBS tastavox_platform_speechd tastavox_platform_espeak)
