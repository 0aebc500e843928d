# Test helper: a second SMB client that holds one file open until its stdin
# closes. Usage: hold_open.py HOST SHARE NAME USER [SHARE_ACCESS]; the password
# comes as the first line on stdin; prints "open" once the file is open.
# SHARE_ACCESS is the SMB2 share mask (1 read, 2 write, 4 delete; default 7).
import sys

from samba import credentials
from samba.samba3 import libsmb_samba_internal as libsmb
from samba.samba3 import param as s3param

host, share, name, user = sys.argv[1:5]
share_access = int(sys.argv[5]) if len(sys.argv) > 5 else 7
password = sys.stdin.readline().rstrip("\n")
lp = s3param.get_context()
lp.load("/dev/null")
creds = credentials.Credentials()
creds.guess(lp)
creds.set_username(user)
creds.set_password(password)
creds.set_kerberos_state(credentials.DONT_USE_KERBEROS)
conn = libsmb.Conn(host, share, lp, creds)
# Read and attribute access, as Explorer or a virus scanner opens a file.
fnum = conn.create(name, DesiredAccess=0x120089, ShareAccess=share_access, CreateDisposition=1)
print("open", flush=True)
sys.stdin.read()
conn.close(fnum)
