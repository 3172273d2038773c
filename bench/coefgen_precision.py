#!/usr/bin/python3
# Usage: bench/coefgen_precision.py build/bin/SnCoefGen
# Where does the single section SnCoefGen designs stop meeting its limits,
# and do the cascades it writes there instead meet them? Prints, per design,
# the number of sections written, the order, stability of every section and
# the deviations at the edges.
# Coefficients are taken bit-exact from the .dft file and evaluated with
# 50-digit decimal arithmetic, so what is measured is the coefficients'
# rounding, not the evaluation's. Stability: exact Jury (Schur-Cohn) test
# with fractions.
import math, struct, subprocess, sys, os, tempfile
from decimal import Decimal as D, getcontext
from fractions import Fraction as F
getcontext().prec = 50
PI = D("3.14159265358979323846264338327950288419716939937510")
BIN = sys.argv[1]
tmp = tempfile.mkdtemp()

def read(path):
    """Every section of the file: [[a...], [b...]] each."""
    fields=[l.strip()[1:] for l in open(path) if l.startswith('#') and not l.upper().startswith('#BIN')]
    i=0; sections=[]
    while i < len(fields):
        side=[]
        for _ in range(2):
            n=int(fields[i],16); i+=1
            side.append([struct.unpack('>d',bytes.fromhex(h))[0] for h in fields[i:i+n]]); i+=n
        sections.append(side)
    return sections

def cos_sin(x):
    # Taylor series at 50 digits
    c=D(1); s=D(0); term=D(1); k=0
    # s: x - x^3/3! ...
    t=x; s=x; c=D(1); tc=D(1); n=1
    while True:
        tc = -tc*x*x/((2*n-1)*(2*n)); c += tc
        t = -t*x*x/((2*n)*(2*n+1)); s += t
        n += 1
        if abs(t) < D(10)**-48 and abs(tc) < D(10)**-48: break
    return c, s

def resp_db(sections, f, fs):
    return sum(section_db(c, f, fs) for c in sections)

def section_db(coefs, f, fs):
    w = 2*PI*D(f)/D(fs)
    c, s = cos_sin(w)
    def ev(p):
        re=D(0); im=D(0); zr=D(1); zi=D(0)
        for x in p:
            x=D(x); re+=x*zr; im+=x*zi
            zr,zi = zr*c + zi*s, -zr*s + zi*c   # multiply by e^{-jw}
        return re*re+im*im
    num=ev(coefs[0]); den=ev(coefs[1])
    if num == 0: return -1e9
    return float(D(10)*(num/den).log10())

def stable(b):
    # Jury test on exact fractions: all roots of z^n b0 + ... + bn inside |z|<1
    a=[F(x) for x in b]  # a[0] z^n + a[1] z^{n-1} + ... (file order: power n down)
    while len(a) > 1:
        if abs(a[-1]) >= abs(a[0]): return False
        k = a[-1]/a[0]
        a = [a[i] - k*a[len(a)-1-i] for i in range(len(a)-1)]
    return True

def design(args):
    p=os.path.join(tmp,'x.dft')
    r=subprocess.run([BIN]+args+['-filter',p],stdout=subprocess.DEVNULL,stderr=subprocess.PIPE,text=True)
    if r.returncode: return None, r.stderr.strip()
    return read(p), None

def measure(kind, approx, fs, fp, fsb, amax, amin):
    args=['-'+kind, approx, '-sr', str(fs), '-fpass']+[str(x) for x in fp]+['-fstop']+[str(x) for x in fsb]+['-amax',str(amax),'-amin',str(amin)]
    c, err = design(args)
    if c is None: return None, err
    order = sum(len(x[1])-1 for x in c)//(2 if kind in ('BPF','BSF') else 1)
    st = all(stable(x[1]) for x in c)
    # pass edge(s) and stop edge(s)
    if kind=='LPF': pe=[fp[0]]; se=[fsb[0]]
    elif kind=='HPF': pe=[fp[0]]; se=[fsb[0]]
    elif kind=='BPF':
        p=fp[0]*fp[1]; pe=fp; se=[p/fsb[0], fsb[0]]
    else:
        p=fsb[0]*fsb[1]; pe=[fp[0], p/fp[0]]; se=fsb
    pdev=max(abs(resp_db(c,f,fs)+amax) for f in pe)
    smax=max(resp_db(c,f,fs) for f in se)
    return (len(c), order, st, pdev, smax), None

if __name__=='__main__':
    fs=48000
    print("kind approx ratio amax/amin: fpass -> order stable passdev(dB) stopmax(dB)")
    for kind in ('LPF','HPF'):
        for approx in ('-Butter','-Cheby'):
            for ratio,amax,amin in ((2,1,40),(1.5,1,60),(1.2,0.5,80)):
                for fp in (10,20,50,100,200,500,1000,2000,5000,10000,15000):
                    fsb = fp*ratio if kind=='LPF' else fp/ratio
                    if kind=='HPF': fp, fsb = fp*ratio, fp
                    if max(fp,fsb) >= fs/2: continue
                    r,err=measure(kind,approx,fs,[fp],[fsb],amax,amin)
                    if r is None: print(kind,approx,ratio,fp,'refused:',err); continue
                    k,o,st,pd,sm=r
                    flag='' if st and pd<0.01 and sm<=-amin+0.01 else '  <-- FAILS'
                    print(f"{kind} {approx} {ratio} {amax}/{amin}: fp={fp} fs={fsb:.0f} sections={k} n={o} stable={st} pass={pd:.2e} stop={sm:.2f}{flag}")
    # band designs: pass f..3f, stop 5f (BPF, 1/40 dB); stop f..3f, pass f/2 (BSF, 1/30 dB)
    for approx in ('-Butter','-Cheby'):
        for f in (20,50,100,200,500,1000,2000,4000):
            r,err=measure('BPF',approx,fs,[f,3*f],[5*f],1,40)
            if r: k,o,st,pd,sm=r; print(f"BPF {approx} pass {f}-{3*f} stop {5*f}: sections={k} n={o} stable={st} pass={pd:.2e} stop={sm:.2f}")
        for f in (20,50,100,200,500,1000,2000):
            r,err=measure('BSF',approx,fs,[f/2],[f,3*f],1,30)
            if r: k,o,st,pd,sm=r; print(f"BSF {approx} stop {f}-{3*f} pass {f/2}: sections={k} n={o} stable={st} pass={pd:.2e} stop={sm:.2f}")
