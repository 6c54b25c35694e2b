# Sound cues: the main window's TSoundCues on the PulseAudio sound player.
list(APPEND TASTAVOX_SPEECH_SOURCES ${CMAKE_CURRENT_LIST_DIR}/SoundCues.cpp)
list(APPEND TASTAVOX_SPEECH_LIBS tastavox_platform_sound tastavox_data)
