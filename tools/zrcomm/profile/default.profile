# The zrcomm tool's default profile. The protocol names its members only by
# field id; a profile gives them labels, the form in which they are shown
# and whether they are a column of the default table.
#
# One member a line: MEMBER LABEL FORM COLUMN
#   MEMBER  a record member, as in JSON (field14, srcAddr)
#   LABEL   the heading and the name that --columns takes (letters, digits,
#           '-' and '_')
#   FORM    - for the form the tool reads the member in (dotted quads for
#           the network settings, colon-separated hex for identities), or
#           one of ipv4, identity, text, hex, plain (the member's encoding)
#   COLUMN  yes for a column of the default table, no otherwise
# Copy this file to ~/.config/zrcomm/profile, or name one with --profile or
# ZRCOMM_PROFILE, to label your devices' members.
#
# The identity, by which discover lists each device once and a network
# setting names its device; the setting's addressee, which must equal it.
field14  identity     -    yes
field04  addressee    -    no
# The name a device is given (what the simulator calls sim-0001).
field11  name         -    yes
# The network settings, whose 4 bytes are addresses.
field07  ip           -    no
field08  netmask      -    yes
field09  gateway      -    no
field10  gateway2     -    no
