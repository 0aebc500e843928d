import sys
from samba.samba3 import libsmb_samba_internal as libsmb
from samba.samba3 import param as s3param
from samba import credentials
host, share, name, user = sys.argv[1:5]
password = sys.stdin.readline().rstrip("\n")
lp = s3param.get_context()
lp.load("/dev/null")
creds = credentials.Credentials()
creds.guess(lp)
creds.set_username(user)
creds.set_password(password)
creds.set_kerberos_state(credentials.DONT_USE_KERBEROS)
conn = libsmb.Conn(host, share, lp, creds)
fnum = conn.create(name, DesiredAccess=0x120089, ShareAccess=7, CreateDisposition=1)
print("open", flush=True)
sys.stdin.read()
conn.close(fnum)
