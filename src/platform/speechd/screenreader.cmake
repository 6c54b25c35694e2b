# Screen reader part of the speech-dispatcher layer: a client of its own for
# screen readers that talk through speech-dispatcher, and the registry of
# this program's connections that the screen reader silence spares.
list(APPEND SPEECHD_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/SpeechdScreenReaderClient.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SpeechdProtectedClients.cpp
)
