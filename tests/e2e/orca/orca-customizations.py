# Orca loads this file from its settings folder at start-up.
#
# Orca writes its debug output through an ordinary block-buffered file, so the
# last things it said could sit unwritten for as long as Orca has nothing more
# to log. Flushed line by line, the file shows what Orca has spoken as soon as
# it has spoken it.
from orca import debug

if debug.debugFile:
    debug.debugFile.reconfigure(line_buffering=True)
