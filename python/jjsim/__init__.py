"""Python side of the Josephson junction suite.

``jjsim.datafile`` reads the data files of the suite's programs (jj_ivnorm,
jj_iv, jj_trace, jj_strobe, jj_scatter, jj_lyap) and the scan tables of
tools/jj_scan; ``jjsim.plot`` draws them, or plain arrays with their
parameters, with matplotlib. Neither needs more than numpy and matplotlib:
nothing compiled is imported here, so that the drawing works on a machine
without a build.
"""
